// How the hero and the monsters it fights are drawn in solo play: the hero
// turns to what it strikes, whichever side that stands on.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "appearance/character_sheets.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/creatures/world_population.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qt_engine_services.h"
#include "imports/dungeon_floors.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

constexpr std::int64_t kMonsterId = 900091;
constexpr std::int64_t kWildsFloor = 201;

class SoloFight : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::installQtEngineServices(dataFolder());
    solo = std::make_shared<SoloWorld>(dataFolder());
    solo->enterStartFloor();
    // Out in the wilds, where a blow is no blow from peaceful ground.
    const sim::DungeonFloor* wilds = sim::DungeonFloors::byId(kWildsFloor);
    ASSERT_NE(wilds, nullptr);
    solo->enter(kWildsFloor, wilds->x, wilds->y);
    root = std::make_unique<GameWorldRoot>(solo, WorldRootHooks{});
    frames(3);
    sim::HeadlessActor& a = hero();
    a.hp = a.maxHp = 1'000'000;
  }
  void TearDown() override {
    root.reset();
    solo.reset();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) root->update(1.0 / 60);
  }
  sim::HeadlessActor& hero() { return *solo->world().actorState(kLocalActorId); }
  Character& character() { return root->population().hero(); }
  // A sturdy monster on the tile (dx, dy) from the hero, the hero's target.
  void monsterAt(std::int64_t dx, std::int64_t dy) {
    sim::HeadlessMonsterSnapshot m;
    m.entityId = kMonsterId;
    m.creatureId = m.spriteId = 1128;
    m.floorId = hero().floorId;
    m.x = hero().x + 16 * dx;
    m.y = hero().y + 16 * dy;
    m.hp = m.maxHp = 1'000'000;
    m.alive = true;
    m.name = "Moss Rat";
    (void)solo->world().spawnMonster(std::move(m));
    frames(2);
    character().setTarget(root->population().creatures().handle(kMonsterId));
    ASSERT_NE(character().target(), nullptr);
  }

  std::shared_ptr<SoloWorld> solo;
  std::unique_ptr<GameWorldRoot> root;
};

// A hero that last walked one way and then strikes a monster on another side
// is drawn facing the monster: from the front for one to the south, from the
// back for one to the north, from the side (mirrored for the west) otherwise.
TEST_F(SoloFight, TheHeroTurnsToFaceWhatItStrikes) {
  struct Case {
    const char* side;
    std::int64_t dx, dy;
    int awayX, awayY;  // the way the hero faces before the fight
    SheetView view;
    bool faceLeft;
  };
  const Case cases[] = {
      {"south", 0, 1, 0, -1, SheetView::front, false},
      {"north", 0, -1, 0, 1, SheetView::back, false},
      {"west", -1, 0, 0, 1, SheetView::side, true},
      {"east", 1, 0, -1, 0, SheetView::side, false},
      {"south-west", -1, 1, 0, -1, SheetView::side, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side);
    // A fresh world for each side.
    TearDown();
    SetUp();
    Creature& body = character().creature();
    // Facing away from the monster before the fight.
    body.faceTowards(c.awayX, c.awayY);
    ASSERT_TRUE(sheetViewFor(body.directionX(), body.directionY()) != c.view || body.faceLeft() != c.faceLeft);
    monsterAt(c.dx, c.dy);
    const std::int64_t before = character().attacksSent();
    for (int i = 0; i < 120 && character().attacksSent() == before; ++i) frames(1);
    ASSERT_GT(character().attacksSent(), before) << "the hero never swung";
    EXPECT_EQ(hero().tileX(), body.tileX()) << "the hero stepped instead of striking";
    EXPECT_EQ(sheetViewFor(body.directionX(), body.directionY()), c.view);
    EXPECT_EQ(body.faceLeft(), c.faceLeft);
  }
}

}  // namespace
}  // namespace quill::client
