// How actors are drawn in solo play: the hero turns to what it strikes,
// whichever side that stands on, and an NPC who is no human is drawn as
// what it is.
#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <string>

#include "appearance/character_sheets.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/creatures/creature_sprite.h"
#include "components/game/creatures/world_population.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qt_engine_services.h"
#include "imports/dungeon_floors.h"
#include "sim/npc/npc_catalog.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

constexpr std::int64_t kActorMonsterId = 900091;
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
    m.entityId = kActorMonsterId;
    m.creatureId = m.spriteId = 1128;
    m.floorId = hero().floorId;
    m.x = hero().x + 16 * dx;
    m.y = hero().y + 16 * dy;
    m.hp = m.maxHp = 1'000'000;
    m.alive = true;
    m.name = "Moss Rat";
    (void)solo->world().spawnMonster(std::move(m));
    frames(2);
    character().setTarget(root->population().creatures().handle(kActorMonsterId));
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

// Ratatosk, the squirrel who carries the world tree's gossip, stands in his
// cellar as a squirrel from his own strip; the quest masters beside him keep
// their outfits.
TEST(NpcDrawing, RatatoskIsASquirrelAndTheOtherNpcsWearOutfits) {
  engine::installQtEngineServices(dataFolder());
  const sim::NpcCatalogEntry* ratatosk = sim::NpcCatalog::byId("ratatosk");
  ASSERT_NE(ratatosk, nullptr);
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  solo->enter(ratatosk->floorId, ratatosk->approachTileX(), ratatosk->approachTileY());
  auto root = std::make_unique<GameWorldRoot>(solo, WorldRootHooks{});
  for (int i = 0; i < 5; ++i) root->update(1.0 / 60);
  const CreatureSprite* squirrel = nullptr;
  int others = 0;
  engine::ComponentSet* actors = root->actorStage().childrenOrNull();
  ASSERT_NE(actors, nullptr);
  for (std::size_t i = 0; i < actors->size(); ++i) {
    const auto* sprite = dynamic_cast<const CreatureSprite*>(actors->at(i).get());
    const auto c = sprite != nullptr ? sprite->creature().lock() : nullptr;
    if (c == nullptr || c->kind() != CreatureKind::npc) continue;
    if (c->npcId() == "ratatosk") {
      squirrel = sprite;
    } else {
      // A person of the catalog wears its outfit; a creature keeps its strip.
      const sim::NpcCatalogEntry* entry = sim::NpcCatalog::byId(c->npcId());
      ASSERT_NE(entry, nullptr) << c->npcId();
      if (entry->appearance) {
        EXPECT_NE(sprite->look().sheets, nullptr) << c->npcId() << " is drawn without an outfit";
      } else {
        EXPECT_FALSE(sprite->look().strip.empty()) << c->npcId() << " is drawn without its strip";
      }
      ++others;
    }
  }
  ASSERT_NE(squirrel, nullptr) << "Ratatosk is not on his floor";
  EXPECT_GT(others, 0) << "no other NPC to compare with";
  EXPECT_EQ(squirrel->look().sheets, nullptr) << "Ratatosk is drawn as a human";
  EXPECT_EQ(squirrel->look().strip, "animations/npcs/ratatosk_animation.png");
  // The strip is there, a frame of 16 x 16 per step, each with a body of
  // russet fur in it.
  const QImage strip(QString::fromStdString(dataFolder() + "/assets/images/" + squirrel->look().strip));
  ASSERT_FALSE(strip.isNull());
  EXPECT_EQ(strip.size(), QSize(16 * squirrel->look().frames, 16));
  for (int frame = 0; frame < squirrel->look().frames; ++frame) {
    int fur = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const QColor p = strip.pixelColor(frame * 16 + x, y);
        if (p.alpha() > 0 && p.red() > p.green() + 40 && p.green() > p.blue()) ++fur;
      }
    }
    EXPECT_GT(fur, 40) << "frame " << frame;
  }
  // Every other NPC id wears an outfit.
  EXPECT_FALSE(CreatureLook::forNpc("hrafna_the_oathkept").has_value());
}

}  // namespace
}  // namespace quill::client
