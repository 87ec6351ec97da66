// Where a new hero of each starting residency appears in its own world, and
// where it rises after a death: on a free tile the player can see, never
// under the home stone or just behind a townsperson.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "components/game/bridge/solo_world.h"
#include "engine/qt/qt_engine_services.h"
#include "sim/map/floor_features.h"
#include "sim/map/floor_ids.h"
#include "sim/map/residence.h"
#include "sim/protocol/messages_movement.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/plain_sight.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

class ResidencyArrival : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    engine::installQtEngineServices(dataFolder());
    solo = std::make_shared<SoloWorld>(dataFolder());
    const sim::Land* land = sim::Lands::byId(GetParam());
    ASSERT_NE(land, nullptr);
    home = sim::RespawnDestinationAuthority::landHome(*land);
  }
  const sim::HeadlessActor& hero() { return *solo->world().actorState(kLocalActorId); }

  // Free and seen: nobody else on it, no stone on or just in front of it,
  // no townsperson just in front of it.
  void expectInPlainSight(std::int64_t floorId, std::int64_t x, std::int64_t y) {
    const sim::HeadlessDungeonState& w = solo->world();
    EXPECT_TRUE(sim::tileInPlainSight(w, floorId, x, y)) << x << "," << y;
    for (const sim::TeleportStone& stone : sim::TeleportStoneCatalog::all()) {
      if (stone.floorId != floorId) continue;
      EXPECT_FALSE(stone.x == x && (stone.y == y || stone.y == y + 1)) << stone.id << " hides the hero";
    }
    w.npcs.forEach([&](const std::string& id, const sim::HeadlessNpcSnapshot& npc) {
      if (npc.floorId != floorId) return;
      EXPECT_FALSE(npc.tileX == x && npc.tileY == y) << id << " stands on the hero";
      EXPECT_FALSE(npc.tileX == x && npc.tileY == y + 1) << id << " hides the hero";
    });
    EXPECT_LE(std::max(std::abs(x - home.x), std::abs(y - home.y)), 3) << "the hero arrives far from home";
  }

  std::shared_ptr<SoloWorld> solo;
  sim::RespawnDestination home;
};

TEST_P(ResidencyArrival, ANewHeroAppearsOnAFreeTileInPlainSight) {
  solo->enterHero(sim::HeadlessActor(kLocalActorId, home.floorId, static_cast<double>(home.x) * 16.0,
                                     static_cast<double>(home.y) * 16.0));
  solo->standInPlainSight();
  EXPECT_EQ(hero().floorId, home.floorId);
  expectInPlainSight(hero().floorId, hero().tileX(), hero().tileY());
}

TEST_P(ResidencyArrival, AFallenHeroRisesInPlainSightAtHome) {
  sim::HeadlessActor fallen(kLocalActorId, home.floorId, static_cast<double>(home.x + 6) * 16.0,
                            static_cast<double>(home.y) * 16.0);
  if (std::string(GetParam()) != "mainland")
    fallen.storyFlags.insert_or_assign(std::string("residence.") + GetParam(), true);
  solo->enterHero(std::move(fallen));
  solo->world().actorState(kLocalActorId)->hp = 0;
  (void)solo->submit(sim::SimIntent(sim::RespawnIntent{kLocalActorId}));
  ASSERT_GT(hero().hp, 0);
  EXPECT_EQ(hero().floorId, home.floorId);
  expectInPlainSight(hero().floorId, hero().tileX(), hero().tileY());
}

INSTANTIATE_TEST_SUITE_P(EveryStartingLand, ResidencyArrival, ::testing::Values("mainland", "kemet", "niflheim"));

}  // namespace
}  // namespace quill::client
