// A hero made as the creation dialog makes one (the bow it starts with, the
// sheet the world builds for it) plays by keys: the doll in the ward, the
// first monsters outside the town, a fall and the rise at home. Frames come
// unevenly, as a software-rendered window gives them, and held keys repeat
// as a window's key repeat sends them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/character_panel/character_panel_state.h"
#include "components/game/creatures/world_population.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/hud/hud_views.h"
#include "components/game/overlays/doll_tutorial_guide.h"
#include "components/game/overlays/doll_tutorial_state.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qt_engine_services.h"
#include "imports/creature_balance.h"
#include "save/character_capture.h"
#include "save/character_save.h"
#include "sim/combat/actor_vitals.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_status.h"
#include "sim/server/starting_kit.h"
#include "sim/spells/spell_catalog.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/game/game_test_support.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using engine::KeyEvent;
using engine::KeyEventType;
using engine::LogicalKey;
using testsupport::dataFolder;

constexpr std::int64_t kBeetle = 1121;
constexpr std::int64_t kWolf = 1225;
constexpr std::int64_t kHealthDraught = 288;
constexpr std::int64_t kManaDraught = 289;

class NewHero : public ::testing::Test {
 protected:
  // The character the dialog makes with its first weapon, entered as the
  // game view enters a save, at (floor, x, y).
  void make(std::int64_t floorId, std::int64_t x, std::int64_t y, std::int64_t weaponIndex = 0) {
    engine::installQtEngineServices(dataFolder());
    solo = std::make_shared<SoloWorld>(dataFolder());
    solo->enterStartFloor();
    const CharacterSave save =
        CharacterSave::createNew("Wren Tallow", {}, {.startingWeaponIndex = weaponIndex}, utcNow());
    sim::HeadlessActor hero = *solo->hero();
    applyToCharacter(save, hero, {});
    hero.floorId = floorId;
    hero.x = static_cast<double>(x) * 16;
    hero.y = static_cast<double>(y) * 16;
    solo->enterHero(std::move(hero));
    solo->world().setWorldRates(save.world.worldRates());
    sim::CombatSheetAuthority::applyToActor(solo->world(), *solo->world().actorState(kLocalActorId));
    root = std::make_unique<GameWorldRoot>(
        solo, WorldRootHooks{.showMessage = [this](const std::string& m) { messages.push_back(m); },
                             .clearMessage = [this] { ++messagesCleared; }});
    (void)testsupport::renderRoot(*root);
    root->setHeldKeys(&held);
  }

  // Frames of a window that draws in software: mostly 60 a second, every
  // third one late.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      root->update(++_frame % 3 == 0 ? 1.0 / 30 : 1.0 / 60);
      held.empty() ? void() : repeatHeld();
    }
  }
  void keyDown(LogicalKey key) {
    held.insert(key);
    (void)root->onKeyEvent(KeyEvent{KeyEventType::down, key, {}}, held);
  }
  void keyUp(LogicalKey key) {
    held.erase(key);
    (void)root->onKeyEvent(KeyEvent{KeyEventType::up, key, {}}, held);
  }
  // A window repeats a held key about 30 times a second.
  void repeatHeld() {
    if (_frame % 2 != 0) return;
    for (const LogicalKey key : std::vector<LogicalKey>(held.begin(), held.end())) {
      (void)root->onKeyEvent(KeyEvent{KeyEventType::repeat, key, {}}, held);
    }
  }
  void tap(LogicalKey key) {
    keyDown(key);
    frames(2);
    keyUp(key);
  }

  // Brings a living monster of the kind beside the hero; its entity id, or 0.
  std::int64_t bringBeside(std::int64_t creatureId) {
    sim::HeadlessDungeonState& w = solo->world();
    const sim::HeadlessActor* hero = solo->hero();
    for (const sim::HeadlessMonsterSnapshot* m : w.monstersOnFloor(hero->floorId)) {
      if (!m->alive || m->creatureId != creatureId || m->tileX() == hero->tileX() + 1 ||
          chebyshevTiles(m->tileX(), m->tileY(), hero->tileX(), hero->tileY()) <= 1) {
        continue;
      }
      for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        if (w.tryMoveMonsterToTile(m->entityId, hero->tileX() + dx, hero->tileY() + dy)) return m->entityId;
      }
    }
    return 0;
  }

  [[nodiscard]] bool flagSet(std::string_view flag) const {
    const sim::StoryFlagValue* v = solo->hero()->storyFlags.get(std::string(flag));
    return v != nullptr && std::holds_alternative<bool>(*v) && std::get<bool>(*v);
  }

  std::shared_ptr<SoloWorld> solo;
  std::unique_ptr<GameWorldRoot> root;
  engine::KeySet held;
  std::vector<std::string> messages;
  int messagesCleared = 0;

 private:
  int _frame = 0;
};

TEST_F(NewHero, HitsTheDollInTheWardAndTheTutorialMovesOnThenKillsTheFirstMonstersOutsideTown) {
  // The ward's start, on its peaceful ground, two tiles from a doll.
  make(101, 95, 112);
  frames(10);
  ASSERT_TRUE(flagSet("tutorial.training_doll.started")) << "a new character is sent to the doll";
  const auto phase = [this] { return dollTutorialPhaseOf([this](std::string_view f) { return flagSet(f); }); };
  EXPECT_EQ(phase(), DollTutorialPhase::findDoll);
  Character& hero = root->population().hero();
  keyDown(LogicalKey::space);
  ASSERT_NE(hero.target(), nullptr);
  EXPECT_TRUE(sim::CreatureBalanceData::isTrainingDummy(hero.target()->creatureId()));
  const CreatureHandle doll = hero.targetHandle();
  bool dollNumbers = false;
  bool swung = false;
  for (int i = 0; i < 60 * 4; ++i) {
    frames(1);
    if (i == 1) keyUp(LogicalKey::space);
    swung |= hero.swinging();
    if (const auto c = doll.lock()) dollNumbers |= !c->numbers().empty();
  }
  EXPECT_TRUE(flagSet("tutorial.training_doll.hit")) << "attacks sent " << hero.attacksSent();
  EXPECT_EQ(phase(), DollTutorialPhase::showProficiency) << "the guide to the doll is gone";
  EXPECT_TRUE(dollNumbers) << "the hit floats its number over the doll";
  EXPECT_TRUE(swung) << "the swing shows";
  // The first hit opens the character sheet on the lesson; Escape puts it
  // away and gives the keys back to the fight.
  EXPECT_TRUE(root->characterPanel().isOpen()) << "the doll's lesson opens the sheet";
  tap(LogicalKey::escape);
  frames(2);
  ASSERT_FALSE(root->characterPanel().isOpen());

  // Outside the town, on the road beyond its east side: a beetle and then a
  // wolf, each killed with the starting bow and at most the two draughts the
  // ward's chest gives.
  root->placeHero(100, 140, 110);
  sim::HeadlessActor* a = solo->world().actorState(kLocalActorId);
  a->inventory.push_back(
      sim::HeadlessInventoryEntry{.itemInstanceId = "draughts", .itemClassId = kHealthDraught, .count = 2});
  frames(5);
  for (const std::int64_t kind : {kBeetle, kWolf}) {
    const std::int64_t id = bringBeside(kind);
    ASSERT_NE(id, 0) << "no monster " << kind << " outside the town";
    frames(2);
    tap(LogicalKey::space);
    ASSERT_NE(hero.target(), nullptr) << kind;
    const CreatureHandle target = hero.targetHandle();
    bool numbers = false;
    bool inCombat = false;
    for (int i = 0; i < 60 * 120 && target.get() != nullptr && !hero.dead(); ++i) {
      frames(1);
      if (const auto c = target.lock()) numbers |= !c->numbers().empty();
      inCombat |= heroVitalsOf(*solo->hero()).inFight;
      if (solo->hero()->hp * 3 < solo->hero()->maxHp) tap(LogicalKey::keyR);
    }
    ASSERT_FALSE(hero.dead()) << "the monster " << kind << " killed the new hero";
    EXPECT_EQ(target.get(), nullptr) << "the monster " << kind << " still stands";
    const sim::HeadlessMonsterSnapshot* m = solo->world().monster(id);
    EXPECT_TRUE(m == nullptr || !m->alive) << kind;
    EXPECT_TRUE(numbers) << kind;
    EXPECT_TRUE(inCombat) << "the HUD says the hero fights " << kind;
  }
}

// The first hunting ground of every town, with every starting weapon (the
// twelve of the creation dialog): a level-1 hero made as the dialog makes it
// wins with what it starts with, drinking two draughts at most, when two and
// then three of the ground's creatures close in on it together. It plays as
// a player does: Space aims at the next creature when the last one fell (the
// hero walks up to it or shoots from where it stands), R drinks a healing
// draught when life runs low, E a mana draught when a wand runs dry, and it
// rests between the fights.
// The doll's lesson opened the character sheet over a fight (a doll struck
// while a creature was at the hero): the sheet covered the creature. It
// waits for the fight to end, then opens as it would have.
TEST_F(NewHero, TheDollsLessonWaitsForTheFightToEndBeforeItOpensTheSheet) {
  make(101, 95, 112);
  frames(10);
  ASSERT_TRUE(flagSet("tutorial.training_doll.started"));
  root->placeHero(100, 140, 110);
  solo->world().actorState(kLocalActorId)->inventory.push_back(
      sim::HeadlessInventoryEntry{.itemInstanceId = "draughts", .itemClassId = kHealthDraught, .count = 4});
  frames(5);
  const std::int64_t id = bringBeside(kBeetle);
  ASSERT_NE(id, 0) << "no beetle outside the town";
  frames(2);
  tap(LogicalKey::space);
  Character& hero = root->population().hero();
  ASSERT_NE(hero.target(), nullptr);
  const auto fighting = [this] { return solo->world().actorInCombat(*solo->hero()); };
  for (int i = 0; i < 60 * 20 && !fighting(); ++i) frames(1);
  ASSERT_TRUE(fighting()) << "the beetle fights back";
  // The doll's first hit, as the world marks it, lands in the fight
  // (placing the hero above made its record anew, the lesson's start too).
  for (const char* flag : {"tutorial.training_doll.started", "tutorial.training_doll.hit"}) {
    solo->world().actorState(kLocalActorId)->storyFlags.insert_or_assign(flag, sim::StoryFlagValue(true));
  }
  frames(3);
  EXPECT_TRUE(dollTutorialState().spotlightActive()) << "the lesson is raised";
  bool openedInFight = false;
  for (int i = 0; i < 60 * 120 && fighting() && !hero.dead(); ++i) {
    frames(1);
    openedInFight |= fighting() && root->characterPanel().isOpen();
    if (solo->hero()->hp * 3 < solo->hero()->maxHp) tap(LogicalKey::keyR);
  }
  ASSERT_FALSE(hero.dead()) << "the beetle killed the new hero";
  ASSERT_FALSE(fighting()) << "the fight never ended";
  EXPECT_FALSE(openedInFight) << "the sheet covered the fight";
  frames(2);
  EXPECT_TRUE(root->characterPanel().isOpen()) << "the lesson opens once the fight is over";
  EXPECT_TRUE(root->characterPanel().tutorialSpotlight());
  tap(LogicalKey::escape);
  frames(2);
  EXPECT_FALSE(root->characterPanel().isOpen());
  EXPECT_FALSE(dollTutorialState().spotlightActive()) << "closing the sheet ends the lesson";
}

TEST_F(NewHero, WinsItsTownsFirstHuntingGroundWithEveryStartingWeaponAndTwoDraughtsAtMost) {
  struct Ground {
    const char* name;
    std::int64_t floorId, x, y;
    std::array<std::int64_t, 3> kinds;
  };
  const Ground grounds[] = {{"Ward Meadows", 101, 44, 36, {1128, 1121, 1128}},
                            {"Western Meadows", 100, 44, 41, {1121, 1128, 1121}},
                            {"Skerry Shore", 300, 82, 72, {1350, 1351, 1352}},
                            {"Reed Banks", 200, 113, 75, {1300, 1301, 1302}}};
  const auto draughtsOf = [this](std::int64_t itemId) {
    std::int64_t n = 0;
    for (const sim::HeadlessInventoryEntry& row : solo->hero()->inventory) {
      if (row.itemClassId == itemId) n += row.count;
    }
    return n;
  };
  const auto fight = [&](const Ground& ground, std::int64_t weapon) {
    // A tile of the ground that none of its creatures notices yet, so the
    // fights are the ones brought below and not the ground's others joining.
    make(ground.floorId, ground.x, ground.y, weapon);
    frames(5);  // the ground's creatures come in with the first steps
    const auto quiet = [this, &ground](std::int64_t x, std::int64_t y) {
      if (!solo->world().canWalkTile(ground.floorId, x, y, {.exceptActorId = kLocalActorId})) return false;
      for (const sim::HeadlessMonsterSnapshot* m : solo->world().monstersOnFloor(ground.floorId)) {
        if (m->alive && chebyshevTiles(m->tileX(), m->tileY(), x, y) <= 5) return false;
      }
      return true;
    };
    std::optional<sim::TileXY> spot;
    for (std::int64_t ring = 0; ring <= 20 && !spot; ++ring) {
      for (std::int64_t dy = -ring; dy <= ring && !spot; ++dy) {
        for (std::int64_t dx = -ring; dx <= ring && !spot; ++dx) {
          if (std::max(std::abs(dx), std::abs(dy)) == ring && quiet(ground.x + dx, ground.y + dy))
            spot = sim::TileXY{ground.x + dx, ground.y + dy};
        }
      }
    }
    ASSERT_TRUE(spot.has_value()) << "no quiet tile on the ground";
    make(ground.floorId, spot->x, spot->y, weapon);
    frames(5);
    ASSERT_GT(draughtsOf(kHealthDraught), 0) << "the new hero carries no healing draught";
    const auto allDraughts = [&] { return draughtsOf(kHealthDraught) + draughtsOf(kManaDraught); };
    Character& hero = root->population().hero();
    double lastDrink = -10;
    double clock = 0;
    int drunk = 0;
    for (const int together : {2, 3}) {
      std::vector<std::int64_t> foes;
      for (int i = 0; i < together; ++i) {
        const std::int64_t id = bringBeside(ground.kinds[static_cast<std::size_t>(i) % ground.kinds.size()]);
        ASSERT_NE(id, 0) << "too few creatures on the ground";
        foes.push_back(id);
      }
      const auto standing = [&] {
        return std::count_if(foes.begin(), foes.end(), [&](std::int64_t id) {
          const sim::HeadlessMonsterSnapshot* m = solo->world().monster(id);
          return m != nullptr && m->alive;
        });
      };
      for (int i = 0; i < 60 * 150 && standing() > 0 && !hero.dead(); ++i) {
        frames(1);
        clock += 1.0 / 60;
        const sim::HeadlessActor& a = *solo->hero();
        if (hero.target() == nullptr && i % 30 == 0) tap(LogicalKey::space);
        // Loot may add a draught to the bag; only those drunk count.
        const auto drink = [&](LogicalKey key) {
          const std::int64_t before = allDraughts();
          tap(key);
          drunk += before > allDraughts() ? 1 : 0;
          lastDrink = clock;
        };
        if (a.hp * 100 < a.maxHp * 40 && clock - lastDrink > 2.5) drink(LogicalKey::keyR);
        if (a.mana < 4 && clock - lastDrink > 2.5) drink(LogicalKey::keyE);
      }
      ASSERT_FALSE(hero.dead()) << together << " creatures together killed the new hero after " << drunk
                                << " draughts (" << allDraughts() << " left)";
      ASSERT_EQ(standing(), 0) << together << " creatures still stand after 150 s";
      // A rest, as a player takes one before the next pull.
      for (int i = 0; i < 60 * 40 && solo->hero()->hp * 10 < solo->hero()->maxHp * 9; ++i) frames(1);
    }
    EXPECT_LE(drunk, 2) << "the new hero needed " << drunk << " draughts";
  };
  for (const Ground& ground : grounds) {
    for (std::int64_t weapon = 0; weapon < sim::StartingKit::kCount; ++weapon) {
      SCOPED_TRACE(std::string(ground.name) + ", weapon " + std::to_string(weapon));
      fight(ground, weapon);
    }
  }
}

// A death in solo play costs the bag as any death does: the starting
// draughts go onto the ground where the hero fell, their hotbar slots
// dim while the bag holds none, and taking the piles up again brings the
// slots back.
TEST_F(NewHero, DeathLaysTheDraughtsOnTheGroundAndTheirSlotsDimUntilTheyAreTakenUp) {
  make(101, 44, 36);
  frames(5);
  const auto draughtsOf = [this](std::int64_t itemId) {
    std::int64_t n = 0;
    for (const sim::HeadlessInventoryEntry& row : solo->hero()->inventory) {
      if (row.itemClassId == itemId) n += row.count;
    }
    return n;
  };
  const std::int64_t healing = draughtsOf(kHealthDraught);
  const std::int64_t mana = draughtsOf(kManaDraught);
  ASSERT_GT(healing, 0);
  ASSERT_GT(mana, 0);
  const auto usable = [this](std::int64_t itemId) { return hotbarSlotViewOf(itemId, solo->hero(), nullptr).usable; };
  EXPECT_TRUE(usable(kHealthDraught));
  EXPECT_TRUE(usable(kManaDraught));
  const std::int64_t tileX = solo->hero()->tileX();
  const std::int64_t tileY = solo->hero()->tileY();
  ASSERT_TRUE(sim::ActorVitals::applyActorHit(solo->world(), kLocalActorId, 100000).has_value());
  frames(5);
  ASSERT_LE(solo->hero()->hp, 0) << "the blow kills";
  EXPECT_EQ(draughtsOf(kHealthDraught), 0);
  EXPECT_EQ(draughtsOf(kManaDraught), 0);
  EXPECT_FALSE(usable(kHealthDraught)) << "no draught in the bag, the slot dims";
  EXPECT_FALSE(usable(kManaDraught));
  std::map<std::int64_t, std::int64_t> onTheGround;
  std::vector<sim::GroundLootSnapshot> piles;
  for (const sim::GroundLootSnapshot* pile : solo->world().groundLoot.onFloor(101)) {
    // A tile holds one pile; the others lie on the free tiles around it.
    if (chebyshevTiles(pile->tileX, pile->tileY, tileX, tileY) > 1 || pile->isCurrency) continue;
    onTheGround[pile->itemClassId] += pile->count;
    piles.push_back(*pile);
  }
  EXPECT_EQ(onTheGround[kHealthDraught], healing) << "the draughts lie where the hero fell";
  EXPECT_EQ(onTheGround[kManaDraught], mana);
  // Back on its feet on the same tile, the hero takes the piles up.
  ASSERT_TRUE(sim::ActorVitals::setActorHp(solo->world(), kLocalActorId, solo->hero()->maxHp));
  solo->world().actorState(kLocalActorId)->revivalSeconds = 0;
  for (const sim::GroundLootSnapshot& pile : piles) {
    (void)root->bridge().submitAndApply(
        sim::PickupLootIntent{.actorId = kLocalActorId, .tileX = pile.tileX, .tileY = pile.tileY, .lootKey = pile.lootKey});
  }
  frames(2);
  EXPECT_EQ(draughtsOf(kHealthDraught), healing);
  EXPECT_EQ(draughtsOf(kManaDraught), mana);
  EXPECT_TRUE(usable(kHealthDraught)) << "the draughts are back, so is the slot";
  EXPECT_TRUE(usable(kManaDraught));
}

// Space by a wall: a creature on its far side that the hero can neither
// shoot through the wall nor walk round to is passed over for one it can
// hit; with only such a creature about, nothing is targeted and the hero
// says there is no way to it. A creature behind a wall the hero can walk
// round is targeted and walked round to, and struck.
TEST_F(NewHero, SpaceTargetsWhatTheHeroCanHitOrWalkToAndSaysWhenThereIsNoWay) {
  constexpr std::int64_t kFloor = 300;
  constexpr std::int64_t kMoth = 1352;
  make(kFloor, 82, 72, 0);
  frames(5);
  sim::HeadlessDungeonState& w = solo->world();
  const auto open = [&](std::int64_t x, std::int64_t y) { return w._isStaticWalkable(kFloor, x, y); };
  // Steps of the walk from one tile to another, -1 beyond 60.
  const auto walk = [&](sim::TileXY from, sim::TileXY to) {
    std::map<std::pair<std::int64_t, std::int64_t>, int> seen = {{{from.x, from.y}, 0}};
    std::deque<std::pair<std::int64_t, std::int64_t>> queue = {{from.x, from.y}};
    while (!queue.empty()) {
      const auto at = queue.front();
      queue.pop_front();
      if (at == std::pair{to.x, to.y}) return seen.at(at);
      if (seen.at(at) >= 60) continue;
      for (std::int64_t dx = -1; dx <= 1; ++dx) {
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
          const std::pair next{at.first + dx, at.second + dy};
          if (open(next.first, next.second) && seen.emplace(next, seen.at(at) + 1).second) queue.push_back(next);
        }
      }
    }
    return -1;
  };
  // A tile by a wall with, a few tiles off, one behind it the hero cannot
  // see and cannot walk to, and one in the open further off.
  struct Place {
    sim::TileXY hero, walled, open, round;
  };
  std::optional<Place> place;
  for (std::int64_t y = 52; y < 92 && !place; ++y) {
    for (std::int64_t x = 62; x < 102 && !place; ++x) {
      const sim::TileXY h{x, y};
      if (!open(x, y)) continue;
      std::optional<sim::TileXY> walled;
      for (std::int64_t dy = -4; dy <= 4 && !walled; ++dy) {
        for (std::int64_t dx = -4; dx <= 4 && !walled; ++dx) {
          const sim::TileXY m{x + dx, y + dy};
          if (std::max(std::abs(dx), std::abs(dy)) >= 2 && open(m.x, m.y) &&
              !w.projectileLineClear(kFloor, h.x, h.y, m.x, m.y) && walk(h, m) < 0) {
            walled = m;
          }
        }
      }
      if (!walled) continue;
      // One behind a wall that a short walk leads round to.
      std::optional<sim::TileXY> round;
      for (std::int64_t dy = -5; dy <= 5 && !round; ++dy) {
        for (std::int64_t dx = -5; dx <= 5 && !round; ++dx) {
          const sim::TileXY m{x + dx, y + dy};
          const int steps = std::max(std::abs(dx), std::abs(dy)) >= 2 && open(m.x, m.y) &&
                                    !w.projectileLineClear(kFloor, h.x, h.y, m.x, m.y)
                                ? walk(h, m)
                                : -1;
          if (steps > 3 && steps <= 25) round = m;
        }
      }
      if (!round) continue;
      for (const auto& [dx, dy] : {std::pair{6, 0}, {-6, 0}, {0, 6}, {0, -6}, {5, 5}, {-5, -5}, {5, -5}, {-5, 5}}) {
        const sim::TileXY n{x + dx, y + dy};
        if (!place && open(n.x, n.y) && w.projectileLineClear(kFloor, h.x, h.y, n.x, n.y) && walk(h, n) > 0) {
          place = Place{h, *walled, n, *round};
        }
      }
    }
  }
  ASSERT_TRUE(place.has_value()) << "no tile by a wall on the shore";
  make(kFloor, place->hero.x, place->hero.y, 0);
  // A window's view, which shows both moths.
  root->onGameResize(engine::Vector2(1280, 720));
  (void)engine::testing::paintedFrame(*root, QSize(1280, 720), Qt::black);
  frames(5);
  // The shore's own creatures out of the way, two moths held where they are put.
  for (const sim::HeadlessMonsterSnapshot* m : solo->world().monstersOnFloor(kFloor)) {
    sim::HeadlessMonsterSnapshot* own = solo->world().monster(m->entityId);
    own->alive = false;
    own->hp = 0;
  }
  const auto moth = [&](std::int64_t id, sim::TileXY at) {
    sim::HeadlessMonsterSnapshot m;
    m.entityId = id;
    m.creatureId = m.spriteId = kMoth;
    m.floorId = kFloor;
    m.x = static_cast<double>(at.x) * 16;
    m.y = static_cast<double>(at.y) * 16;
    m.hp = m.maxHp = 30;
    m.alive = true;
    m.name = "Snow Moth";
    solo->world().spawnMonster(std::move(m)).stunRemainingSeconds = 600;
  };
  moth(910001, place->walled);
  frames(3);
  Character& hero = root->population().hero();
  tap(LogicalKey::space);
  EXPECT_EQ(hero.target(), nullptr) << "the walled-off moth is not targeted";
  EXPECT_EQ(hero.creature().banner().value_or(CreatureBanner{}).text, "There is no way");

  moth(910002, place->open);
  frames(3);
  if (hero.target() != nullptr) tap(LogicalKey::escape);
  tap(LogicalKey::space);
  ASSERT_NE(hero.target(), nullptr);
  EXPECT_EQ(hero.target()->netId(), 910002) << "the moth the hero can shoot, further off";
  for (int i = 0; i < 60 * 20 && solo->world().monster(910002)->alive; ++i) frames(1);
  EXPECT_FALSE(solo->world().monster(910002)->alive) << "the bow brought it down";
  EXPECT_EQ(solo->world().monster(910001)->hp, 30) << "the walled-off moth was never shot at";

  // Behind a wall with a way round: the bow walks round and shoots.
  moth(910003, place->round);
  frames(3);
  tap(LogicalKey::space);
  ASSERT_NE(hero.target(), nullptr);
  EXPECT_EQ(hero.target()->netId(), 910003);
  for (int i = 0; i < 60 * 40 && solo->world().monster(910003)->alive; ++i) frames(1);
  EXPECT_FALSE(solo->world().monster(910003)->alive) << "the hero walked round and brought it down";
}

// The draughts a new hero carries are on its bar, and R drinks one when hurt.
TEST_F(NewHero, CarriesDraughtsOnItsBarAndRDrinksOneWhenHurt) {
  make(101, 95, 112);
  frames(5);
  const auto count = [this](std::int64_t itemId) {
    std::int64_t n = 0;
    for (const sim::HeadlessInventoryEntry& row : solo->hero()->inventory) {
      if (row.itemClassId == itemId) n += row.count;
    }
    return n;
  };
  const std::int64_t draughts = count(kHealthDraught);
  EXPECT_GE(draughts, 2);
  EXPECT_GE(count(289), 1) << "a mana draught too";
  const auto& bar = solo->hero()->hotbarItemIds;
  EXPECT_NE(std::find(bar.begin(), bar.end(), std::optional<std::int64_t>(kHealthDraught)), bar.end());
  EXPECT_NE(std::find(bar.begin(), bar.end(), std::optional<std::int64_t>(289)), bar.end());
  sim::HeadlessActor* a = solo->world().actorState(kLocalActorId);
  a->hp = a->maxHp / 3;
  tap(LogicalKey::keyR);
  frames(10);
  EXPECT_GT(solo->hero()->hp, a->maxHp / 3) << "the draught healed";
  EXPECT_EQ(count(kHealthDraught), draughts - 1);
}

// A Magic Wall rune on the bar waits for its tile: the key arms it (the
// slot shows engaged), a click out of the wall's reach leaves it waiting,
// one on a tile near the hero lays the wall there and takes the rune.
TEST_F(NewHero, LaysAMagicWallRuneFromItsBarOnTheTileClickedNearIt) {
  constexpr std::int64_t kWallRune = 8607;
  make(101, 95, 112);
  frames(5);
  sim::HeadlessActor* a = solo->world().actorState(kLocalActorId);
  sim::HeadlessInventoryEntry rune;
  rune.itemClassId = kWallRune;
  rune.count = 2;
  a->inventory.push_back(rune);
  a->hotbarItemIds.assign(10, std::nullopt);
  a->hotbarItemIds[0] = kWallRune;
  const auto runes = [this] {
    std::int64_t n = 0;
    for (const sim::HeadlessInventoryEntry& row : solo->hero()->inventory) n += row.itemClassId == kWallRune ? row.count : 0;
    return n;
  };
  Character& hero = root->population().hero();
  const std::int64_t hx = solo->hero()->tileX();
  const std::int64_t hy = solo->hero()->tileY();
  const auto centreOf = [](std::int64_t x, std::int64_t y) {
    return engine::Vector2((static_cast<double>(x) + 0.5) * 16, (static_cast<double>(y) + 0.5) * 16);
  };
  tap(LogicalKey::digit1);
  ASSERT_EQ(hero.pendingLaunchSpell(), std::optional<std::int64_t>(kWallRune));
  // A frame at a window's size, where the bar has room to stand.
  root->onGameResize(engine::Vector2(1280, 720));
  (void)engine::testing::paintedFrame(*root, QSize(1280, 720), Qt::black);
  const HotbarView* bar = hotbarIn(root->hud());
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->shownRow()[0].engaged) << "the armed rune's slot shows engaged";
  EXPECT_FALSE(bar->shownRow()[1].engaged);

  // A free tile a few steps off, and one far out of the wall's reach.
  std::int64_t nearX = hx;
  for (std::int64_t dx = 2; dx <= 5 && nearX == hx; ++dx) {
    if (solo->world()._isStaticWalkable(solo->hero()->floorId, hx + dx, hy)) nearX = hx + dx;
  }
  ASSERT_NE(nearX, hx) << "no free tile beside the hero";
  struct Click {
    const char* what;
    std::int64_t x;
    bool laid;
  };
  for (const Click& k : {Click{"out of the wall's reach", hx + 12, false}, Click{"a few tiles off", nearX, true}}) {
    SCOPED_TRACE(k.what);
    const std::int64_t before = runes();
    root->tapWorld(centreOf(k.x, hy));
    frames(2);
    EXPECT_EQ(solo->world().magicWallAt(solo->hero()->floorId, k.x, hy), k.laid);
    EXPECT_EQ(runes(), k.laid ? before - 1 : before);
    EXPECT_EQ(hero.pendingLaunchSpell().has_value(), !k.laid) << "a refused tile keeps the rune waiting";
    EXPECT_EQ(hero.runeCooldown().running(), k.laid);
  }
  // While the runes wait the key arms nothing; once they are ready a second
  // press lets the armed rune go again.
  tap(LogicalKey::digit1);
  EXPECT_FALSE(hero.pendingLaunchSpell());
  frames(150);
  ASSERT_FALSE(hero.runeCooldown().running());
  tap(LogicalKey::digit1);
  EXPECT_EQ(hero.pendingLaunchSpell(), std::optional<std::int64_t>(kWallRune));
  tap(LogicalKey::digit1);
  EXPECT_FALSE(hero.pendingLaunchSpell());
  EXPECT_EQ(runes(), 1);
}

// Extraction and a laid Final Trap are states the world reports only as
// events: their slots show engaged from the report until the one that ends them.
TEST_F(NewHero, ItsBarShowsExtractionAndALaidFinalTrapEngagedWhileTheWorldSaysTheyRun) {
  constexpr std::int64_t kFinalTrap = 9072;
  make(101, 95, 112);
  frames(5);
  sim::HeadlessActor* a = solo->world().actorState(kLocalActorId);
  a->hotbarItemIds.assign(10, std::nullopt);
  a->hotbarItemIds[0] = sim::spell_ids::extraction;
  a->hotbarItemIds[1] = kFinalTrap;
  a->hotbarItemIds[2] = sim::spell_ids::magicShield;
  // Frames at a window's size, where the bar has room to stand.
  root->onGameResize(engine::Vector2(1280, 720));
  const auto engaged = [this] {
    (void)engine::testing::paintedFrame(*root, QSize(1280, 720), Qt::black);
    const HotbarView* bar = hotbarIn(root->hud());
    std::array<bool, 3> shown{};
    if (bar == nullptr) return shown;
    for (std::size_t i = 0; i < shown.size(); ++i) shown[i] = bar->shownRow()[i].engaged;
    return shown;
  };
  const auto extraction = [](bool on) {
    sim::SpellCastEvent e;
    e.actorId = kLocalActorId;
    e.spellId = sim::spell_ids::extraction;
    e.accepted = true;
    e.buffKind = "extraction";
    e.buffActive = on;
    return sim::SimEvent(e);
  };
  const auto trap = [](bool on) {
    return sim::SimEvent(
        sim::FinalTrapStatusEvent{.actorId = kLocalActorId, .active = on, .charges = on ? 3 : 0, .remainingSeconds = 60});
  };
  struct Step {
    const char* what;
    std::vector<sim::SimEvent> events;
    std::array<bool, 3> shown;
  };
  const Step steps[] = {
      {"nothing running", {}, {false, false, false}},
      {"extraction on", {extraction(true)}, {true, false, false}},
      {"the trap laid", {trap(true)}, {true, true, false}},
      {"extraction off", {extraction(false)}, {false, true, false}},
      {"the trap sprung", {trap(false)}, {false, false, false}},
  };
  for (const Step& k : steps) {
    SCOPED_TRACE(k.what);
    root->bridge().applyEvents(k.events);
    frames(1);
    EXPECT_EQ(engaged(), k.shown);
  }
}

TEST_F(NewHero, ASwingThatTouchesNothingShowsAMissOverItsTarget) {
  make(100, 140, 110, 3);  // the training claymore, a weapon that must close in
  frames(5);
  const std::int64_t id = bringBeside(kBeetle);
  ASSERT_NE(id, 0);
  frames(2);
  Character& hero = root->population().hero();
  // The hero is held (stunned) as its swing comes: the world lets it land nothing.
  solo->world().actorState(kLocalActorId)->stunSeconds = 30;
  tap(LogicalKey::space);
  ASSERT_NE(hero.target(), nullptr);
  std::vector<std::string> shown;
  for (int i = 0; i < 60 * 4; ++i) {
    frames(1);
    if (const Creature* c = root->population().creatures().find(id)) {
      for (const DamageAnimation& n : c->numbers().numbers()) {
        if (!n.label.empty()) shown.push_back(n.label);
      }
    }
  }
  EXPECT_GT(hero.missesShown(), 0);
  EXPECT_NE(std::find(shown.begin(), shown.end(), std::string(Character::kMissText)), shown.end());
  EXPECT_EQ(solo->world().monster(id)->hp, solo->world().monster(id)->maxHp);
  // The quick retries of the held swing float no second miss each.
  EXPECT_LE(hero.missesShown(), 2);
}

TEST_F(NewHero, EscapeLetsTheTargetGoBeforeItReachesTheView) {
  make(101, 95, 112);
  // A hero past the doll's lesson: a first hit opens no sheet over the fight.
  solo->world().actorState(kLocalActorId)->storyFlags.insert_or_assign("tutorial.training_doll.done", true);
  frames(5);
  Character& hero = root->population().hero();
  tap(LogicalKey::space);
  ASSERT_NE(hero.target(), nullptr);
  // The first Escape is the world's: it drops the target, so the view opens
  // no settings over the fight.
  EXPECT_EQ(root->onKeyEvent(KeyEvent{KeyEventType::down, LogicalKey::escape, {}}, held),
            engine::KeyEventResult::handled);
  EXPECT_EQ(hero.target(), nullptr);
  frames(60);
  EXPECT_EQ(hero.target(), nullptr) << "a dropped target is not taken up again by itself";
  // With nothing left to drop, Escape is passed on.
  EXPECT_NE(root->onKeyEvent(KeyEvent{KeyEventType::down, LogicalKey::escape, {}}, held),
            engine::KeyEventResult::handled);
}

TEST_F(NewHero, StartingOverBringsTheViewTheCameraAndTheHeroHomeAndTakesTheFallsMessageDown) {
  make(100, 140, 110);
  frames(5);
  const std::int64_t first = bringBeside(kBeetle);
  const std::int64_t second = bringBeside(kWolf);
  ASSERT_NE(first, 0);
  ASSERT_NE(second, 0);
  frames(2);
  // The hero falls between the two monsters.
  sim::HeadlessActor* a = solo->world().actorState(kLocalActorId);
  a->hp = 0;
  root->bridge().applyEvents(
      {sim::ActorDamagedEvent{.actorId = kLocalActorId, .damageDealt = 9, .hp = 0, .maxHp = a->maxHp}});
  frames(30);
  Character& hero = root->population().hero();
  ASSERT_TRUE(hero.dead());
  ASSERT_TRUE(hero.deathState().dead());
  // The death screen says it all; no line of its own is laid over the view.
  for (const std::string& m : messages) EXPECT_EQ(m.find("fallen"), std::string::npos) << m;
  const int clearedBefore = messagesCleared;

  tap(LogicalKey::enter);
  frames(30);
  const sim::HeadlessActor* risen = solo->hero();
  ASSERT_GT(risen->hp, 0);
  EXPECT_FALSE(hero.dead());
  EXPECT_FALSE(hero.deathState().dead()) << "the death screen is down";
  EXPECT_GT(messagesCleared, clearedBefore) << "the fall's message is taken down";
  // The view shows the floor the hero rose on, centred on it.
  EXPECT_EQ(root->floorId(), risen->floorId);
  EXPECT_EQ(root->population().viewedFloor(), risen->floorId);
  const engine::Vector2 camera = root->camera().viewfinder().position();
  EXPECT_NEAR(camera.x, risen->x + 8, 1);
  EXPECT_NEAR(camera.y, risen->y + 8, 1);
  // The hero's figure stands where the world has it, drawn in full.
  const Creature& body = hero.creature();
  EXPECT_EQ(body.tileX(), risen->tileX());
  EXPECT_EQ(body.tileY(), risen->tileY());
  EXPECT_DOUBLE_EQ(body.opacity(), 1);
  // No monster shares the hero's tile, on the world's side or the view's.
  for (const sim::HeadlessMonsterSnapshot* m : solo->world().monstersOnFloor(risen->floorId)) {
    if (m->alive) {
      EXPECT_FALSE(m->tileX() == risen->tileX() && m->tileY() == risen->tileY()) << m->name;
    }
  }
  for (const auto& c : root->population().creatures().creatures()) {
    if (c->kind() == CreatureKind::monster && c->alive() && c->floorId() == risen->floorId) {
      EXPECT_FALSE(c->tileX() == body.tileX() && c->tileY() == body.tileY()) << c->name();
    }
  }
}

TEST(HeroVitalsFight, TheHudSaysInCombatWhileMonstersOrAPlayerFightTheHero) {
  struct Case {
    const char* name;
    double fight, combat;
    bool engaged, inFight;
  };
  const Case cases[] = {
      {"at peace", 0, 0, false, false},
      {"a monster on the hero", 0, 10, true, true},
      {"the linger after the monsters let go", 0, 4, false, true},
      {"a fight with a player", 6, 0, false, true},
  };
  for (const Case& c : cases) {
    sim::HeadlessActor a(kLocalActorId, 101, 0, 0);
    a.fightStatusSeconds = c.fight;
    a.combatStatusSeconds = c.combat;
    a.engagedWithMonsters = c.engaged;
    EXPECT_EQ(heroVitalsOf(a).inFight, c.inFight) << c.name;
  }
}

}  // namespace
}  // namespace quill::client
