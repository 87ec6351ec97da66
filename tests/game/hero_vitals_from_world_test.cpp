// Through the real world root against a server's world: the hero's life as a
// damage event states it is held to 0 .. its maximum (a maximum of at least
// 1) before the life bar and the HUD show it, whatever numbers the peer sent.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/character/character.h"
#include "components/game/creatures/creature.h"
#include "components/game/creatures/world_population.h"
#include "components/game/world/world_root.h"
#include "sim/protocol/messages_combat.h"
#include "tests/game/online_world_copy.h"

namespace quill::client {
namespace {

TEST(HeroVitalsFromWorld, DamageEventLifeIsHeldWithinItsMaximum) {
  struct Case {
    const char* what;
    std::int64_t hp, maxHp, shownHp, shownMax;
    bool falls;
  };
  const Case cases[] = {
      {"an ordinary hit", 30, 50, 30, 50, false},
      {"more life than the maximum", 80, 50, 50, 50, false},
      {"a lethal hit reported below nothing", -7, 50, 0, 50, true},
      {"no maximum at all", 5, 0, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::OnlineWorldCopy online(WorldRootHooks{});
    online.root->bridge().applyEvents({sim::SimEvent(sim::ActorDamagedEvent{
        .actorId = "chr-ada", .damageDealt = 10, .hp = c.hp, .maxHp = c.maxHp, .element = "physical"})});
    const Creature& hero = online.root->population().hero().creature();
    EXPECT_EQ(hero.hp(), c.shownHp);
    EXPECT_EQ(hero.maxHp(), c.shownMax);
    EXPECT_GE(hero.hp(), 0);
    EXPECT_LE(hero.hp(), hero.maxHp());
    EXPECT_EQ(online.root->population().hero().dead(), c.falls);
  }
}

}  // namespace
}  // namespace quill::client
