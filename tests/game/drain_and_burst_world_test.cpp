// Through the real world root, solo and against a server's word: a drain of
// the hero's sends its blood sparkles home from the struck monster while the
// heal waits for them, and a monster that dies bursts into its colours.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/game/ambient/kill_burst.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/creatures/creature_manager.h"
#include "components/game/creatures/world_population.h"
#include "components/game/effects/spell_effects.h"
#include "components/game/lighting/atmosphere_layers.h"
#include "components/game/lighting/glow_fx.h"
#include "components/game/net_sync/net_world_sync.h"
#include "components/game/net_sync/remote_world_snapshot.h"
#include "components/game/world/spell_playback.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qt_engine_services.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_movement.h"
#include "sim/world/headless_actor.h"
#include "tests/game/online_world_copy.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using sim::wire::Json;

// The net id the events and the snapshot share, which is how a hit finds its monster. The next id
// up serves for a second monster.
constexpr std::int64_t kRat = 9101;

// Counts the live bursts among the combat effects by their type, since other effects may sit in
// the same set. A layer that has never had children gives null and counts as 0.
std::size_t killBursts(const GameWorldRoot& root) {
  std::size_t n = 0;
  if (const engine::ComponentSet* fx = root.combatFx().childrenOrNull()) {
    for (std::size_t i = 0; i < fx->size(); ++i) n += dynamic_cast<const KillBurst*>(fx->at(i).get()) != nullptr;
  }
  return n;
}

// A solo world and its root with the enhanced lighting switched as asked.
struct Solo {
  // The root reads this through its hook, so a test can switch the lighting while the world runs.
  // Run a frame after changing it, so that the change is taken up before the next event. The hook
  // holds this object's address, so a Solo must stay where it was built.
  bool enhanced = true;
  std::shared_ptr<SoloWorld> solo;
  std::unique_ptr<GameWorldRoot> root;
  // The order matters: the world has to be on its start floor before a root is built over it, and
  // the root is sized, loaded and mounted before the first frames run.
  Solo() {
    engine::installQtEngineServices(dataFolder());
    solo = std::make_shared<SoloWorld>(dataFolder());
    solo->enterStartFloor();
    root = std::make_unique<GameWorldRoot>(solo, WorldRootHooks{.enhancedLighting = [this] { return enhanced; }});
    root->onGameResize(engine::Vector2(640, 360));
    (void)root->load();
    root->mount();
    frames(3);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) root->update(1.0 / 60);
  }
  Character& hero() { return root->population().hero(); }
  // A monster two tiles east of the hero, as the client shows one.
  Creature& rat() {
    const engine::Vector2 at = hero().creature().position();
    // Positions here are in pixels, 16 to a tile, so 32 is two tiles. The returned reference is to
    // the creature the population holds, so a test can watch it change.
    return *root->population().creatures().upsert(CreatureSnapshot{.netId = kRat,
                                                                   .kind = CreatureKind::monster,
                                                                   .creatureId = 1128,
                                                                   .name = "Moss Rat",
                                                                   .floorId = solo->hero()->floorId,
                                                                   .x = at.x + 32,
                                                                   .y = at.y,
                                                                   .hp = 30,
                                                                   .maxHp = 30});
  }
  // The damage comes in through the bridge as the world's own event, with the hero as its source.
  // Without a spell id it is a plain weapon hit, which drains just when extraction is on.
  void hit(std::optional<std::int64_t> spellId, const std::string& element = "physical") {
    root->bridge().applyEvents({sim::EntityDamagedEvent{.entityId = kRat,
                                                        .damageDealt = 6,
                                                        .element = element,
                                                        .spellId = spellId,
                                                        .sourceActorId = std::string(kLocalActorId)}});
  }
  // The world's word that the hero's extraction is on, as its cast answers.
  void extract() {
    root->bridge().applyEvents({sim::SpellCastEvent{.actorId = kLocalActorId,
                                                    .spellId = 9042,
                                                    .accepted = true,
                                                    .buffKind = "extraction",
                                                    .buffActive = true}});
  }
  // A heal event carries the new total, not the gain, so the gain is added to what the body shows.
  // The maximum is raised where needed: a hero at 50 of 50 with a gain of 5 is sent as 55 of 55,
  // so the gain isn't lost at the cap.
  void leech(std::int64_t gain) {
    const Creature& body = hero().creature();
    root->bridge().applyEvents({sim::ActorHealedEvent{.actorId = kLocalActorId,
                                                      .hp = body.hp() + gain,
                                                      .maxHp = std::max(body.maxHp(), body.hp() + gain),
                                                      .sourceActorId = std::string(kLocalActorId)}});
  }
};

// Follows one drain from start to finish: the hit starts the swarm, the heal arrives and is held
// back, and the first sparkle to land lets it go.
TEST(DrainInTheWorld, TheHerosDrainHitSendsTheSwarmAndTheHealWaitsForItsLanding) {
  Solo s;
  ASSERT_TRUE(EnhancedLightingLayer::enhancedActive());
  (void)s.rat();
  // The same hit is sent before and after extraction comes on, so the swarm can be put down to the
  // extraction alone.
  s.hit(std::nullopt);
  EXPECT_EQ(ManaSparklesFx::pendingFor(kLocalActorId), nullptr) << "a plain hit without extraction drains nothing";
  s.extract();
  ASSERT_TRUE(s.hero().statuses().extractionActive());
  s.hit(std::nullopt);
  // Holding the pointer keeps the swarm alive after it stops being pending, so landed() can still
  // be asked at the end.
  const std::shared_ptr<ManaSparklesFx> swarm = ManaSparklesFx::pendingFor(kLocalActorId);
  ASSERT_NE(swarm, nullptr) << "the drain's hit starts the swarm, before any heal";
  EXPECT_EQ(swarm->style(), SparkleStyle::blood);
  s.leech(5);
  EXPECT_EQ(s.hero().vitalsHold().heldHp(), 5) << "the gain waits for the sparkles";
  // At most 200 frames, about 3.3 seconds, so a swarm that never lands fails the next assertion
  // and does not hang the test.
  for (int i = 0; i < 200 && !swarm->landed(); ++i) s.frames(1);
  ASSERT_TRUE(swarm->landed());
  EXPECT_EQ(s.hero().vitalsHold().heldHp(), 0) << "released when the first sparkle arrives";
  EXPECT_EQ(ManaSparklesFx::pendingFor(kLocalActorId), nullptr);
  s.hero().statuses().clearExtraction();
}

// Takes away one need of the swarm at a time: the hero's drain, then the monster, then the
// enhanced lighting.
TEST(DrainInTheWorld, ALifeDrainHitWhileTheHeroDrainsNothingOrAHitWithoutAMonsterStartsNoSwarm) {
  Solo s;
  (void)s.rat();
  s.hit(9010, "blood");
  EXPECT_EQ(ManaSparklesFx::pendingFor(kLocalActorId), nullptr) << "the hero's drain holds no target";
  s.extract();
  ASSERT_TRUE(s.hero().statuses().extractionActive());
  // Extraction is on by now, but no creature has this id, so there is no body for the sparkles to
  // leave from.
  s.root->bridge().applyEvents({sim::EntityDamagedEvent{
      .entityId = 424242, .damageDealt = 6, .sourceActorId = std::string(kLocalActorId)}});
  EXPECT_EQ(ManaSparklesFx::pendingFor(kLocalActorId), nullptr) << "no monster, no centre to start from";
  // The frame after the switch lets the lighting layer see it. The rat and the extraction are both
  // still there, so the missing swarm comes from the lighting.
  s.enhanced = false;
  s.frames(1);
  s.hit(std::nullopt);
  EXPECT_EQ(ManaSparklesFx::pendingFor(kLocalActorId), nullptr) << "only the enhanced lighting sends swarms";
  s.leech(4);
  // The gain is held back even with no swarm pending, so the hold must not be taken as a sign that
  // one exists.
  EXPECT_EQ(s.hero().vitalsHold().heldHp(), 4) << "without the lighting the old sparkles carry the gain";
  s.hero().statuses().clearExtraction();
}

TEST(KillBurstInTheWorld, AMonsterBurstsOnceWhenTheWorldKillsItOrASnapshotReportsItDead) {
  Solo s;
  Creature& rat = s.rat();
  // Copied while the rat is alive, to place the second monster at the same spot later.
  const engine::Vector2 where = rat.position();
  EXPECT_EQ(killBursts(*s.root), 0u);
  s.root->bridge().applyEvents({sim::EntityKilledEvent{.entityId = kRat}});
  // The kill is applied at once, but the burst is counted after a frame has run.
  s.frames(1);
  EXPECT_EQ(killBursts(*s.root), 1u);
  EXPECT_FALSE(rat.alive());
  s.root->bridge().applyEvents({sim::EntityKilledEvent{.entityId = kRat}});
  s.frames(1);
  EXPECT_EQ(killBursts(*s.root), 1u) << "a creature already dead does not burst again";
  // 120 frames are two seconds, comfortably past the life of a burst.
  for (int i = 0; i < 120; ++i) s.frames(1);
  EXPECT_EQ(killBursts(*s.root), 0u) << "the burst runs out within a second and a half";

  // Reported dead by a snapshot, as another world's monster is.
  CreatureSnapshot dead{.netId = kRat + 1,
                        .kind = CreatureKind::monster,
                        .creatureId = 1128,
                        .floorId = s.solo->hero()->floorId,
                        .x = where.x,
                        .y = where.y};
  (void)s.root->population().creatures().upsert(dead);
  // The same id is sent again, now dead. The burst comes from the change between the two
  // snapshots, so the creature had to be known alive first.
  dead.alive = false;
  (void)s.root->population().creatures().upsert(dead);
  s.frames(1);
  EXPECT_EQ(killBursts(*s.root), 1u);
  s.enhanced = false;
  s.frames(1);
  // The burst was already running when the lighting went off, and it is still there a frame later.
  EXPECT_EQ(killBursts(*s.root), 1u) << "bursts do not need the enhanced lighting";
}

// The copy of a server's world and a root over it, the hero on the start tile.
struct Online : testsupport::OnlineWorldCopy {
  Online() : OnlineWorldCopy(WorldRootHooks{.enhancedLighting = [] { return true; }}) {
    EXPECT_TRUE(EnhancedLightingLayer::enhancedActive());
  }
};

TEST(DrainInTheWorld, AServersWordOfTheHerosLifeDrainSendsTheSwarmAndHoldsItsHeal) {
  Online s;
  const sim::HeadlessActor& a = *s.copy->hero();
  // A snapshot gives pixels, so the tile is multiplied by 16. For a hero on tile 10 the monster
  // stands at (10 + 2) * 16 = 192.
  s.sync->applyEvents({sim::EntitySnapshotEvent{.entityId = kRat,
                                                .floorId = a.floorId,
                                                .worldX = (a.tileX() + 2) * 16.0,
                                                .worldY = a.tileY() * 16.0,
                                                .hp = 50,
                                                .maxHp = 50}});
  // This update brings the monster from the server's copy into the shown population. The hit needs
  // it there to have a place for the swarm to start.
  s.root->update(1.0 / 60);
  ASSERT_NE(s.root->population().creatures().find(kRat), nullptr);
  // The hit and its heal arrive in one batch, the hit first, so the swarm exists by the time the
  // heal is handled. No extraction is switched on here: the heal names the same spell and the same
  // source as the hit.
  s.sync->applyEvents({sim::EntityDamagedEvent{.entityId = kRat,
                                               .damageDealt = 7,
                                               .element = "blood",
                                               .spellId = 9010,
                                               .sourceActorId = std::string("chr-ada")},
                       sim::ActorHealedEvent{.actorId = "chr-ada",
                                             .hp = 47,
                                             .maxHp = 50,
                                             .sourceActorId = std::string("chr-ada"),
                                             .spellId = 9010}});
  const std::shared_ptr<ManaSparklesFx> swarm = ManaSparklesFx::pendingFor("chr-ada");
  ASSERT_NE(swarm, nullptr);
  // Just more than zero, because the amount held depends on the health the copy gave the hero
  // before the total of 47 arrived.
  EXPECT_GT(s.root->population().hero().vitalsHold().heldHp(), 0) << "the gain waits for the sparkles";
  for (int i = 0; i < 200 && !swarm->landed(); ++i) s.root->update(1.0 / 60);
  EXPECT_TRUE(swarm->landed());
  EXPECT_EQ(s.root->population().hero().vitalsHold().heldHp(), 0);
}

}  // namespace
}  // namespace quill::client
