// Through the real world root, solo and against a server's word: the hero's
// critical hit on a monster floats the larger gold number and jolts the
// screen; a plain hit or another player's critical does not jolt it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/game/ambient/impact_feedback.h"
#include "components/game/ambient/screen_fx.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/creatures/creature_manager.h"
#include "components/game/creatures/world_population.h"
#include "components/game/effects/floating_texts.h"
#include "components/game/net_sync/net_world_sync.h"
#include "components/game/net_sync/remote_world_snapshot.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qt_engine_services.h"
#include "sim/protocol/codec.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_movement.h"
#include "sim/world/headless_actor.h"
#include "tests/game/online_world_copy.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using sim::wire::Json;
using testsupport::dataFolder;

// The doll is put into both worlds under this id, the hit names it, and the result is read back by
// it.
constexpr std::int64_t kDoll = 9201;

// Every lighting effect on, the impact feedback among them.
bool allEffects(std::string_view) { return true; }

// Damage and element are fixed, so whatever differs between two cases comes from who struck and
// whether it was critical.
sim::EntityDamagedEvent hitOnDoll(const std::string& by, bool crit) {
  return sim::EntityDamagedEvent{
      .entityId = kDoll, .damageDealt = 18, .element = "physical", .sourceActorId = by, .crit = crit};
}

// What one hit left: the creature's newest number and the screen's jolt.
struct Seen {
  // These defaults stand when the doll is absent or has no number. A value of 0 then fails the
  // check for 18.
  bool numberCrit = false;
  std::uint32_t numberArgb = 0;
  std::int64_t numberValue = 0;
  double freeze = 0;
  double shake = 0;
  std::vector<std::uint32_t> flashes;
};

// Reads the last number in the doll's list and copies the screen's state. Call it straight after
// the hit, with no update between, because freeze and shake are compared with their starting
// strengths.
Seen seen(const GameWorldRoot& root) {
  Seen s;
  const Creature* doll = root.population().creatures().find(kDoll);
  if (doll != nullptr && !doll->numbers().empty()) {
    const DamageAnimation& n = doll->numbers().numbers().back();
    s.numberCrit = n.crit;
    s.numberArgb = n.color;
    s.numberValue = n.value;
  }
  const ScreenFx& fx = root.screenFx();
  s.freeze = fx.freezeLeft();
  s.shake = fx.shakeAmount();
  for (const ScreenFx::Flash& f : fx.flashes()) s.flashes.push_back(f.argb);
  return s;
}

// The jolt is written out for each case instead of being worked out from the other two flags. Only
// a hit that is both the hero's and critical has it.
struct Case {
  const char* name;
  bool byHero;
  bool crit;
  bool jolt;
};
const Case kCases[] = {
    {"the hero's critical", true, true, true},
    {"the hero's plain hit", true, false, false},
    {"another player's critical", false, true, false},
};

// Shared by the solo and the online test, which holds both paths to the same numbers and colours.
void expectSeen(const Seen& s, const Case& c) {
  EXPECT_EQ(s.numberValue, 18);
  EXPECT_EQ(s.numberCrit, c.crit);
  if (c.crit) {
    EXPECT_EQ(s.numberArgb, DamageAnimation::kCritArgb) << "a critical floats in gold";
  } else {
    EXPECT_NE(s.numberArgb, DamageAnimation::kCritArgb);
  }
  if (c.jolt) {
    EXPECT_DOUBLE_EQ(s.freeze, 0.05);
    EXPECT_NEAR(s.shake, 0.3, 1e-9);
    // The size must be asserted before the first flash is read, as an empty list has no element 0.
    ASSERT_EQ(s.flashes.size(), 1u);
    EXPECT_EQ(s.flashes[0], ImpactFeedback::kCriticalArgb);
  } else {
    // Exact zeros are right here: the screen was run empty before the hit, so a single effect
    // started by it would show.
    EXPECT_EQ(s.freeze, 0.0);
    EXPECT_EQ(s.shake, 0.0);
    EXPECT_TRUE(s.flashes.empty());
  }
}

// The root is built over a world that has already entered its start floor, then sized, loaded and
// mounted. Frames run before the hero's position is read, and the doll is placed from that
// position. The root is declared last, so it is destroyed before this struct lets go of the world.
struct Solo {
  std::shared_ptr<SoloWorld> solo;
  std::unique_ptr<GameWorldRoot> root;
  Solo() {
    engine::installQtEngineServices(dataFolder());
    solo = std::make_shared<SoloWorld>(dataFolder());
    solo->enterStartFloor();
    root = std::make_unique<GameWorldRoot>(
        solo, WorldRootHooks{.enhancedLighting = [] { return true; }, .lightingEffect = allEffects});
    root->onGameResize(engine::Vector2(640, 360));
    (void)root->load();
    root->mount();
    for (int i = 0; i < 3; ++i) root->update(1.0 / 60);
    // The doll stands 32 px to the east of this point, two tiles of 16 px.
    const engine::Vector2 at = root->population().hero().creature().position();
    (void)root->population().creatures().upsert(CreatureSnapshot{.netId = kDoll,
                                                                 .kind = CreatureKind::monster,
                                                                 .creatureId = 1128,
                                                                 .name = "Straw Training Doll",
                                                                 .floorId = solo->hero()->floorId,
                                                                 .x = at.x + 32,
                                                                 .y = at.y,
                                                                 .hp = 500,
                                                                 .maxHp = 500});
    // Whatever the first frames started has run out.
    root->screenFx().update(10);
  }
};

TEST(CriticalHitInTheWorld, TheHerosCriticalFloatsAGoldNumberAndJoltsTheScreen) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new world, so no number, freeze or flash carries over from the case before.
    Solo s;
    // Shows that the screen is still before the hit, so a jolt seen afterwards belongs to it.
    ASSERT_EQ(s.root->screenFx().freezeLeft(), 0.0);
    // The hero's own hits carry kLocalActorId in the solo world. Another id stands for another
    // player.
    s.root->bridge().applyEvents({hitOnDoll(c.byHero ? std::string(kLocalActorId) : "someone-else", c.crit)});
    expectSeen(seen(*s.root), c);
  }
}

// The copy of a server's world and a root over it, the doll two tiles east.
struct Online : testsupport::OnlineWorldCopy {
  // Here the doll arrives as an entity snapshot through the sync, where the solo world puts it
  // straight into the population. The copy must already have its hero, whose tile is turned into
  // pixels: from tile 10 the doll's x is (10 + 2) * 16 = 192.
  Online() : OnlineWorldCopy(WorldRootHooks{.enhancedLighting = [] { return true; }, .lightingEffect = allEffects}) {
    const sim::HeadlessActor& a = *copy->hero();
    sync->applyEvents({sim::EntitySnapshotEvent{.entityId = kDoll,
                                                .floorId = a.floorId,
                                                .worldX = (a.tileX() + 2) * 16.0,
                                                .worldY = a.tileY() * 16.0,
                                                .hp = 500,
                                                .maxHp = 500}});
    root->update(1.0 / 60);
    // The snapshot's first frame may have started nothing on the screen.
    root->screenFx().update(10);
  }
};

TEST(CriticalHitInTheWorld, AServersWordOfTheHerosCriticalShowsAsASoloOneDoes) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Online s;
    // Checked first because seen() passes over a missing doll, which would otherwise show up only
    // as wrong numbers.
    ASSERT_NE(s.root->population().creatures().find(kDoll), nullptr);
    ASSERT_EQ(s.root->screenFx().freezeLeft(), 0.0);
    // The hit as the server writes it and the client reads it off the wire.
    const std::string text = sim::simEventsToWireText({hitOnDoll(c.byHero ? "chr-ada" : "chr-bob", c.crit)});
    // The flag is written only when it is true. A plain hit leaves it out, and reading the text
    // back must then give false, which expectSeen checks through the number's crit flag.
    EXPECT_EQ(text.find("\"crit\"") != std::string::npos, c.crit) << text;
    // The events applied are the ones parsed from the text, so a field lost in writing or reading
    // would change what is seen. In this copy the hero is "chr-ada".
    s.sync->applyEvents(sim::simEventsFromWireText(text));
    expectSeen(seen(*s.root), c);
  }
}

}  // namespace
}  // namespace quill::client
