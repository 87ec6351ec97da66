#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "appearance/character_sheets.h"
#include "audio/audio_catalog.h"
#include "audio/game_audio.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/character_panel/character_panel_state.h"
#include "components/game/character/held_item_drawing.h"
#include "components/game/character/held_weapon.h"
#include "components/game/character/refusal_banners.h"
#include "components/game/creatures/creature_hud_overlay.h"
#include "components/game/creatures/creature_sprite.h"
#include "components/game/creatures/projectile_layer.h"
#include "components/game/creatures/status_effect_painter.h"
#include "components/game/creatures/world_population.h"
#include "components/game/effects/unique_auras.h"
#include "sim/items/unique_item_rules.h"
#include "sim/progression/outfit_progress.h"
#include "sim/items/unique_weapon_ability.h"
#include "components/game/hud/hud_state.h"
#include "components/game/items/ground_loot_projection.h"
#include "components/game/lighting/darkness_compositor.h"
#include "components/game/map/actor_stage.h"
#include "components/game/panels/item_details.h"
#include "components/game/world/bridge_hud_handlers.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/qt_engine_services.h"
#include "engine/rendering/recording_canvas.h"
#include "imports/item_balance.h"
#include "imports/item_catalog.h"
#include "sim/combat/combat_sheet_rules.h"
#include "sim/combat/weapon_handedness.h"
#include "sim/items/hotbar_authority.h"
#include "sim/items/inventory_grant.h"
#include "sim/map/floor_ids.h"
#include "sim/party/night_reign_authority.h"
#include "sim/progression/hunter_class.h"
#include "sim/progression/progress_curves.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_status.h"
#include "sim/spells/spell_access.h"
#include "sim/spells/spell_catalog.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/audio/recording_backends.h"
#include "tests/game/game_test_support.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using testsupport::press;

// A solo world on the start floor with its world root, as the game view
// builds them, run frame by frame without a window.
class SoloPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::installQtEngineServices(dataFolder());
    solo = std::make_shared<SoloWorld>(dataFolder());
    solo->enterStartFloor();
    // The road below the ward, outside its peaceful ground, where fights are allowed.
    solo->enter(SoloWorld::kStartFloor, 101, 121);
  }

  void makeRoot() {
    root = std::make_unique<GameWorldRoot>(
        solo, WorldRootHooks{.showMessage = [this](const std::string& m) { messages.push_back(m); },
                             .showEnhanceGlow = [this] { return showEnhanceGlow; }});
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) root->update(1.0 / 60);
  }

  // A living monster of the floor, moved beside the hero.
  std::int64_t monsterBesideHero() {
    frames(10);
    const sim::HeadlessActor* hero = solo->hero();
    for (const sim::HeadlessMonsterSnapshot* m : solo->world().monstersOnFloor(hero->floorId)) {
      if (!m->alive || m->creatureId == 1267) continue;  // not the training doll
      for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        if (solo->world().tryMoveMonsterToTile(m->entityId, hero->tileX() + dx, hero->tileY() + dy)) {
          return m->entityId;
        }
      }
    }
    return 0;
  }

  std::shared_ptr<SoloWorld> solo;
  std::unique_ptr<GameWorldRoot> root;
  bool showEnhanceGlow = true;
  std::vector<std::string> messages;
};

TEST_F(SoloPlay, TheHeroAttacksAMonsterThatFightsBackWithNumbersShownThenPicksUpItsLoot) {
  makeRoot();
  WorldPopulation& world = root->population();
  const std::int64_t id = monsterBesideHero();
  ASSERT_NE(id, 0) << "no monster on the start floor";
  frames(2);
  ASSERT_NE(world.creatures().find(id), nullptr);
  // Space picks the nearest monster; the hero swings at it on its own pace.
  EXPECT_EQ(root->onKeyEvent(press(engine::LogicalKey::space), {}), engine::KeyEventResult::handled);
  ASSERT_NE(world.hero().target(), nullptr);
  const CreatureHandle target = world.hero().targetHandle();
  bool monsterShowedNumbers = false;
  bool heroShowedNumbers = false;
  bool killed = false;
  for (int frame = 0; frame < 60 * 120 && !killed; ++frame) {
    frames(1);
    if (const auto c = target.lock()) monsterShowedNumbers |= !c->numbers().empty();
    heroShowedNumbers |= !world.hero().creature().numbers().empty();
    killed = target.get() == nullptr;
  }
  ASSERT_TRUE(killed);
  EXPECT_TRUE(monsterShowedNumbers);
  EXPECT_TRUE(heroShowedNumbers) << "the monster never struck back";
  EXPECT_LT(solo->hero()->hp, solo->hero()->maxHp);
  EXPECT_GT(world.hero().attacksSent(), 0);
  EXPECT_EQ(world.hero().target(), nullptr);
  // Its death fades out and its sprite leaves the stage.
  frames(60);
  EXPECT_EQ(world.creatures().find(id), nullptr);
  EXPECT_TRUE(target.expired());

  // What fell is what the world holds on the ground, tile for tile.
  std::vector<std::string> worldKeys, shownKeys;
  for (const auto* s : solo->world().groundLoot.onFloor(root->floorId())) worldKeys.push_back(s->lootKey);
  for (const auto* v : world.loot().onFloor(root->floorId())) shownKeys.push_back(v->lootKey);
  EXPECT_EQ(shownKeys, worldKeys);

  // A pile dropped through the world's own drop path on a bare tile beside
  // the hero: the hero walks onto it and takes it.
  const std::int64_t lootY = solo->hero()->tileY();
  std::int64_t lootX = solo->hero()->tileX() + 1;
  if (!solo->world().groundLoot.at(root->floorId(), lootX, lootY).empty()) lootX -= 2;
  ASSERT_TRUE(solo->world().groundLoot.at(root->floorId(), lootX, lootY).empty());
  root->bridge().applyEvents(
      solo->world().spawnGroundCurrencyPile(sim::CurrencyMetal::gold, 7, root->floorId(), lootX, lootY));
  const auto pile = world.loot().at(root->floorId(), lootX, lootY);
  ASSERT_FALSE(pile.empty());
  const std::int64_t goldBefore = solo->hero()->gold;
  const std::size_t bagBefore = solo->hero()->inventory.size();
  for (int frame = 0; frame < 60 * 10; ++frame) {
    const sim::HeadlessActor* h = solo->hero();
    if (h->tileX() == lootX && h->tileY() == lootY) break;
    if (solo->heroReadyToStep()) (void)root->step(lootX > h->tileX() ? 1 : -1, 0);
    frames(1);
  }
  // The pickup goes out once the step onto the pile has ended.
  frames(60);
  EXPECT_EQ(solo->hero()->tileX(), lootX);
  EXPECT_GT(world.hero().pickupsSent(), 0);
  EXPECT_TRUE(world.loot().at(root->floorId(), lootX, lootY).empty());
  EXPECT_TRUE(solo->world().groundLoot.at(root->floorId(), lootX, lootY).empty());
  // Coins go to the purse or, as coin stacks, to the bag.
  EXPECT_TRUE(solo->hero()->gold > goldBefore || solo->hero()->inventory.size() > bagBefore);
}

int drawsOf(const engine::RecordingCanvas& canvas, engine::RecordingCanvas::Op op, std::uint32_t argb) {
  return static_cast<int>(std::count_if(canvas.commands().begin(), canvas.commands().end(), [&](const auto& cmd) {
    return cmd.op == op && (cmd.paint.color.toArgb32() & 0xFFFFFFu) == (argb & 0xFFFFFFu);
  }));
}

TEST_F(SoloPlay, TheWorldsStatusesShowOnTheMonstersAndTheHeroAndEndWithTheWorlds) {
  using Op = engine::RecordingCanvas::Op;
  makeRoot();
  WorldPopulation& world = root->population();
  const std::int64_t id = monsterBesideHero();
  ASSERT_NE(id, 0);
  frames(2);
  // The world freezes the monster and tells the client so.
  solo->world().monster(id)->freezeRemainingSeconds = 2;
  sim::EntityDamagedEvent frozen;
  frozen.entityId = id;
  frozen.damageDealt = 1;
  frozen.element = "ice";
  frozen.statusKind = "freeze";
  frozen.statusSeconds = 2;
  root->bridge().applyEvents({frozen});
  frames(1);
  Creature* monster = world.creatures().find(id);
  ASSERT_NE(monster, nullptr);
  EXPECT_TRUE(monster->statuses().isFrozen());
  CreatureLook look = CreatureLook::forCreature(monster->creatureId());
  engine::RecordingCanvas icy;
  CreatureSprite::paintCreature(icy, *monster, look);
  EXPECT_GT(drawsOf(icy, Op::drawPolygon, StatusMarkColors::kIce), 0);
  // The world lets go of it early (a hit shattered the ice): so does the client.
  solo->world().monster(id)->freezeRemainingSeconds = 0;
  frames(1);
  EXPECT_FALSE(monster->statuses().isStunned());

  // The hero burns, the world's event says so, and flames lick its body.
  sim::HeadlessActor* hero = solo->world().actorState(solo->hero()->id);
  hero->burningSeconds = 3;
  hero->burningTickCount = 3;
  hero->burningDamagePerTick = 1;
  sim::ActorDamagedEvent burnt;
  burnt.actorId = hero->id;
  burnt.damageDealt = 2;
  burnt.hp = hero->hp;
  burnt.maxHp = hero->maxHp;
  burnt.element = "fire";
  burnt.statusKind = "burning";
  burnt.statusSeconds = 3;
  root->bridge().applyEvents({burnt});
  frames(1);
  EXPECT_TRUE(world.hero().creature().statuses().isBurning());
  engine::RecordingCanvas burning;
  world.heroSprite().render(burning);
  EXPECT_GT(drawsOf(burning, Op::drawPolygon, StatusMarkColors::kFlame), 0);

  // A magic shield the world raised shows as a ring round the hero.
  hero->magicShieldActive = true;
  sim::SpellCastEvent shield;
  shield.actorId = hero->id;
  shield.spellId = 9031;
  shield.accepted = true;
  shield.buffKind = "magic_shield";
  shield.buffActive = true;
  root->bridge().applyEvents({shield});
  frames(1);
  engine::RecordingCanvas shielded;
  world.heroSprite().render(shielded);
  EXPECT_TRUE(world.hero().statuses().magicShieldActive());
  EXPECT_GT(drawsOf(shielded, Op::drawCircle, HeroBuffPainter::kMagicShieldArgb), 0);
  // A hit the shield pays from mana shows in the shield's colour.
  const auto lastHitArgb = [&](const char* element) {
    root->bridge().applyEvents({sim::ActorDamagedEvent{
        .actorId = hero->id, .damageDealt = 2, .hp = hero->hp, .maxHp = hero->maxHp, .element = element}});
    return world.hero().creature().numbers().numbers().back().color;
  };
  EXPECT_EQ(lastHitArgb("fire"), Character::kMagicShieldDamageArgb);
  // The world's shield breaks without a cast: the client's copy follows it.
  hero->magicShieldActive = false;
  frames(1);
  EXPECT_FALSE(world.hero().statuses().magicShieldActive());
  EXPECT_EQ(world.hero().damageHudColorOverride(), std::nullopt);
  EXPECT_EQ(lastHitArgb("fire"), damageElementArgb(DamageElement::fire)) << "unshielded, the element's colour";

  // Night dash: the body and its weapons are not drawn until it ends.
  sim::SpellCastEvent dash;
  dash.actorId = hero->id;
  dash.spellId = 9032;
  dash.accepted = true;
  dash.buffKind = "night_dash";
  dash.buffSeconds = 1;
  dash.buffActive = true;
  root->bridge().applyEvents({dash});
  frames(1);
  EXPECT_DOUBLE_EQ(world.hero().creature().opacity(), 0);
  engine::RecordingCanvas unseen;
  world.heroSprite().render(unseen);
  EXPECT_EQ(drawsOf(unseen, Op::drawImageRect, 0xFFFFFFFF), 0);
  frames(70);
  EXPECT_DOUBLE_EQ(world.hero().creature().opacity(), 1);
  EXPECT_GT(world.hero().statuses().shadowStepRemainingSeconds(), 0);
}

TEST_F(SoloPlay, AnArmedFinalTrapLeavesTheHerosOwnFigureAsItWas) {
  makeRoot();
  WorldPopulation& world = root->population();
  frames(2);
  // Every stroke and fill of the hero's figure, with its colour.
  const auto drawn = [&] {
    engine::RecordingCanvas canvas;
    world.heroSprite().render(canvas);
    std::vector<std::string> out = canvas.log();
    for (const auto& c : canvas.draws()) out.push_back(std::to_string(c.paint.color.toArgb32()));
    return out;
  };
  const std::vector<std::string> plain = drawn();
  ASSERT_FALSE(plain.empty());
  root->bridge().applyEvents({sim::FinalTrapStatusEvent{
      .actorId = solo->hero()->id, .active = true, .charges = 3, .remainingSeconds = 20}});
  ASSERT_TRUE(world.hero().statuses().finalTrapActive());
  // The trap's mark lies on the tile it was set on; nothing walks with the hero.
  EXPECT_EQ(drawn(), plain);
}

// A Final Trap key held past its press leaves the trap lying: the world
// takes a second cast while a trap lies as taking it up, so a repeat of the
// held key picked up the trap the press had just set.
TEST_F(SoloPlay, AFinalTrapKeyHeldPastItsPressLeavesTheTrapLying) {
  makeRoot();
  frames(5);
  sim::HeadlessActor* hero = solo->world().actorState(solo->hero()->id);
  hero->hunterClassId = "stalker";
  hero->experience = sim::CharacterProgress::experienceForLevel(60);
  hero->mana = hero->maxMana = 100000;
  hero->hotbarItemIds.resize(10);
  hero->hotbarItemIds[0] = 9072;
  // Nothing may walk up and set the trap off while the key is held.
  for (const sim::HeadlessMonsterSnapshot* m : solo->world().monstersOnFloor(hero->floorId)) {
    const double tiles = std::max(std::abs(m->x - hero->x), std::abs(m->y - hero->y)) / 16;
    ASSERT_FALSE(m->alive && tiles < 4) << "a monster stands " << tiles << " tiles from the hero";
    solo->world().monster(m->entityId)->rootRemainingSeconds = 600;
  }
  engine::KeySet held{engine::LogicalKey::digit1};
  root->setHeldKeys(&held);
  ASSERT_EQ(root->onKeyEvent(press(engine::LogicalKey::digit1), {}), engine::KeyEventResult::handled);
  ASSERT_TRUE(solo->world().spells.finalTraps.contains(hero->id)) << "the press lays the trap";
  Character& h = root->population().hero();
  EXPECT_TRUE(h.statuses().finalTrapActive());
  frames(90);  // a second and a half, past the repeat's one-second wait
  EXPECT_TRUE(h.autoCast().isHolding(0));
  EXPECT_TRUE(solo->world().spells.finalTraps.contains(hero->id)) << "the held key took the trap up";
  EXPECT_TRUE(h.statuses().finalTrapActive());
  EXPECT_EQ(hero->spellCooldowns.get(9072), nullptr) << "the trap's wait starts only when it ends";
  (void)root->onKeyEvent(engine::KeyEvent{engine::KeyEventType::up, engine::LogicalKey::digit1, {}}, {});
  root->setHeldKeys(nullptr);
  // A fresh press still takes it up, as the player asks.
  (void)root->onKeyEvent(press(engine::LogicalKey::digit1), {});
  (void)root->onKeyEvent(engine::KeyEvent{engine::KeyEventType::up, engine::LogicalKey::digit1, {}}, {});
  EXPECT_FALSE(solo->world().spells.finalTraps.contains(hero->id));
  EXPECT_NE(hero->spellCooldowns.get(9072), nullptr);
}

// Stalk's wait starts only when it ends, so the repeat's one-second wait for
// a cooldown ran out with the stalk still on and the held key's next cast
// switched it off again.
TEST_F(SoloPlay, AStalkKeyHeldPastItsPressLeavesTheStalkOn) {
  makeRoot();
  frames(5);
  sim::HeadlessActor* hero = solo->world().actorState(solo->hero()->id);
  hero->hunterClassId = "stalker";
  hero->experience = sim::CharacterProgress::experienceForLevel(60);
  hero->mana = hero->maxMana = 100000;
  hero->hotbarItemIds.resize(10);
  hero->hotbarItemIds[0] = sim::spell_ids::stalk;
  engine::KeySet held{engine::LogicalKey::digit1};
  root->setHeldKeys(&held);
  ASSERT_EQ(root->onKeyEvent(press(engine::LogicalKey::digit1), {}), engine::KeyEventResult::handled);
  ASSERT_TRUE(hero->stalk) << "the press starts the stalk";
  Character& h = root->population().hero();
  frames(90);  // a second and a half, past the repeat's one-second wait
  EXPECT_TRUE(h.autoCast().isHolding(0));
  EXPECT_TRUE(hero->stalk) << "the held key switched the stalk off";
  (void)root->onKeyEvent(engine::KeyEvent{engine::KeyEventType::up, engine::LogicalKey::digit1, {}}, {});
  root->setHeldKeys(nullptr);
  (void)root->onKeyEvent(press(engine::LogicalKey::digit1), {});
  (void)root->onKeyEvent(engine::KeyEvent{engine::KeyEventType::up, engine::LogicalKey::digit1, {}}, {});
  EXPECT_FALSE(hero->stalk) << "a fresh press switches it off";
}

TEST_F(SoloPlay, TheWorldsRefusalsShowAsAFewWordsOverTheHero) {
  makeRoot();
  frames(5);
  // The world refuses a spell the hero cannot cast; the hero is told so.
  sim::CastSpellIntent cast;
  cast.actorId = kLocalActorId;
  cast.spellId = 9031;
  const auto events = root->bridge().submitAndApply(cast);
  const bool refused = std::any_of(events.begin(), events.end(), [](const sim::SimEvent& e) {
    return e.is<sim::SpellCastEvent>() && !e.as<sim::SpellCastEvent>()->accepted;
  });
  ASSERT_TRUE(refused);
  const Creature& hero = root->population().hero().creature();
  ASSERT_TRUE(hero.banner());
  EXPECT_FALSE(hero.banner()->text.empty());
  frames(60 * 3);
  EXPECT_FALSE(hero.banner()) << "a banner goes after its two seconds";
}

// A tile of the start floor's peaceful ground with a tile of open ground
// beside it (to the east): the hero can stand on either.
std::optional<std::pair<sim::TileXY, sim::TileXY>> peacefulEdge(SoloWorld& solo) {
  const sim::HeadlessDungeonState& w = solo.world();
  const std::int64_t f = SoloWorld::kStartFloor;
  for (std::int64_t y = 1; y < 400; ++y) {
    for (std::int64_t x = 1; x < 400; ++x) {
      const auto stand = [&](std::int64_t tx, std::int64_t ty) {
        return w.canWalkTile(f, tx, ty, {}) && !w.isStairTile(f, tx, ty);
      };
      if (w.isNonPvpTile(f, x, y) && stand(x, y) && !w.isNonPvpTile(f, x + 1, y) && stand(x + 1, y)) {
        return std::pair{sim::TileXY{x, y}, sim::TileXY{x + 1, y}};
      }
    }
  }
  return std::nullopt;
}

// In fight status a click route keeps off peaceful ground, rather than
// walking to its edge to be refused there; from peaceful ground no route is
// planned at all, as no step out of it would be taken.
TEST_F(SoloPlay, InFightStatusAClickRouteKeepsOffPeacefulGround) {
  const auto edge = peacefulEdge(*solo);
  ASSERT_TRUE(edge) << "the start floor has no peaceful ground beside open ground";
  solo->enter(SoloWorld::kStartFloor, edge->second.x, edge->second.y);
  makeRoot();
  Character& hero = root->population().hero();
  frames(5);
  const sim::HeadlessDungeonState& w = solo->world();
  const std::int64_t f = SoloWorld::kStartFloor;
  ASSERT_TRUE(root->walkTo(edge->first.x, edge->first.y)) << "out of a fight peaceful ground is walked onto";
  // The hero's own copy of the status alone steers the planner: the world,
  // which would refuse the step at the edge anyway, is left out of it here.
  hero.statuses().applyFightStatus(60);
  (void)root->walkTo(edge->first.x, edge->first.y);
  for (int i = 0; i < 120; ++i) {
    frames(1);
    ASSERT_FALSE(w.isNonPvpTile(f, solo->hero()->tileX(), solo->hero()->tileY()))
        << "the route led onto peaceful ground, frame " << i;
  }
  hero.statuses().applyFightStatus(0);

  root->placeHero(f, edge->first.x, edge->first.y);
  frames(5);
  ASSERT_TRUE(root->walkTo(edge->second.x, edge->second.y));
  hero.statuses().applyFightStatus(60);
  EXPECT_FALSE(root->walkTo(edge->second.x, edge->second.y)) << "from peaceful ground, no route in a fight";
  EXPECT_FALSE(root->walkingRoute());
}

// The world answers a blow from peaceful ground with nothing at all, and a
// step out of it during fight status with a bare reason code: in both the
// hero says why, instead of swinging at the air or standing still.
TEST_F(SoloPlay, RefusalsOnSafeGroundSayWhyOverTheHero) {
  const auto edge = peacefulEdge(*solo);
  ASSERT_TRUE(edge) << "the start floor has no peaceful ground beside open ground";
  solo->enter(SoloWorld::kStartFloor, edge->second.x, edge->second.y);
  makeRoot();
  Character& hero = root->population().hero();
  frames(5);
  // With fight status running, the step onto the peaceful ground is refused, and said so.
  solo->world().actorState(kLocalActorId)->fightStatusSeconds = 60;
  for (int i = 0; i < 120 && !solo->heroReadyToStep(); ++i) frames(1);
  EXPECT_FALSE(root->step(-1, 0));
  frames(1);
  ASSERT_TRUE(hero.creature().banner());
  EXPECT_EQ(hero.creature().banner()->text, kFightStatusZoneBanner);
  EXPECT_EQ(solo->hero()->tileX(), edge->second.x);
  solo->world().actorState(kLocalActorId)->fightStatusSeconds = 0;
  frames(60 * 3);
  EXPECT_FALSE(hero.creature().banner());

  // A blow from the peaceful ground is not sent, and the hero says why.
  root->placeHero(SoloWorld::kStartFloor, edge->first.x, edge->first.y);
  const std::int64_t id = monsterBesideHero();
  ASSERT_NE(id, 0);
  const std::int64_t hpBefore = solo->world().monster(id)->hp;
  frames(2);
  EXPECT_EQ(root->onKeyEvent(press(engine::LogicalKey::space), {}), engine::KeyEventResult::handled);
  ASSERT_NE(hero.target(), nullptr);
  frames(60);
  ASSERT_TRUE(hero.creature().banner());
  EXPECT_EQ(hero.creature().banner()->text, kSafeGroundBanner);
  EXPECT_EQ(hero.attacksSent(), 0) << "nothing the world would refuse went to it";
  EXPECT_EQ(solo->world().monster(id)->hp, hpBefore);

  // Off the peaceful ground the same target is fought.
  root->placeHero(SoloWorld::kStartFloor, edge->second.x, edge->second.y);
  frames(120);
  EXPECT_GT(hero.attacksSent(), 0);
}

TEST_F(SoloPlay, PickupsTheClientCanTellWillFailAreRefusedWithTheirBanner) {
  makeRoot();
  frames(5);
  Character& hero = root->population().hero();
  const sim::HeadlessActor* a = solo->hero();
  const auto item = [&](std::int64_t dx, std::int64_t classId) {
    GroundItemView v;
    v.lootKey = "test:" + std::to_string(dx) + ":" + std::to_string(classId);
    v.floorId = root->floorId();
    v.tileX = a->tileX() + dx;
    v.tileY = a->tileY();
    v.itemClassId = classId;
    return v;
  };
  const std::int64_t sent = hero.pickupsSent();
  EXPECT_FALSE(hero.pickupGroundLoot(item(2, 2148)));
  EXPECT_EQ(hero.creature().banner()->text, kTooFarAwayBanner);
  GroundItemView theirs = item(1, 2148);
  theirs.reservedFor = "someone else";
  EXPECT_FALSE(hero.pickupGroundLoot(theirs));
  EXPECT_EQ(hero.creature().banner()->text, kDroppedForAnotherBanner);
  EXPECT_EQ(hero.pickupsSent(), sent) << "nothing went to the world";

  // A bag filled to its capacity takes coins but no other item.
  sim::HeadlessActor* mine = solo->world().actorState(a->id);
  const std::int64_t capacity = solo->world().bagCapacity(*mine);
  while (static_cast<std::int64_t>(mine->inventory.size()) < capacity) {
    mine->inventory.push_back(sim::HeadlessInventoryEntry{
        .itemInstanceId = "fill" + std::to_string(mine->inventory.size()), .itemClassId = 2400});
  }
  EXPECT_FALSE(hero.pickupGroundLoot(item(0, 2401)));
  EXPECT_EQ(hero.creature().banner()->text, kInventoryFullBanner);
  EXPECT_TRUE(hero.pickupGroundLoot(item(0, 2150))) << "coins are always asked for";
  EXPECT_EQ(hero.pickupsSent(), sent + 1);
}

TEST_F(SoloPlay, PotionKeysAndHotbarSlotsDrinkWhatTheBagHolds) {
  makeRoot();
  frames(5);
  sim::HeadlessActor* hero = solo->world().actorState(solo->hero()->id);
  // The hero's wells are those its sheet gives, as the game view makes them
  // on entering: a drink tells the bag, and the sheet follows the bag.
  sim::CombatSheetAuthority::applyToActor(solo->world(), *hero);
  hero->inventory.push_back(sim::HeadlessInventoryEntry{.itemInstanceId = "draught", .itemClassId = 288, .count = 3});
  hero->hp = hero->maxHp / 4;
  const std::int64_t before = hero->hp;
  EXPECT_EQ(root->onKeyEvent(press(engine::LogicalKey::keyR), {}), engine::KeyEventResult::handled);
  EXPECT_GT(solo->hero()->hp, before);
  EXPECT_EQ(root->population().hero().creature().hp(), solo->hero()->hp);
  // No mana draught in the bag: E drinks nothing.
  const std::int64_t mana = solo->hero()->mana;
  (void)root->onKeyEvent(press(engine::LogicalKey::keyE), {});
  EXPECT_EQ(solo->hero()->mana, mana);

  // A draught on slot 3 (key 3) is drunk by its key once its cooldown passed.
  hero->hotbarItemIds.resize(10);
  hero->hotbarItemIds[2] = 288;
  hero->hp = hero->maxHp / 4;
  frames(60 * 6);
  const std::int64_t low = solo->hero()->hp;
  EXPECT_EQ(root->onKeyEvent(press(engine::LogicalKey::digit3), {}), engine::KeyEventResult::handled);
  EXPECT_GT(solo->hero()->hp, low);
  EXPECT_FALSE(root->population().hero().autoCast().isHolding(2)) << "an item is used once";

  // A spell slot the world refuses says why over the hero.
  hero->hotbarItemIds[0] = 9031;
  (void)root->onKeyEvent(press(engine::LogicalKey::digit1), {});
  EXPECT_TRUE(root->population().hero().creature().banner());
  EXPECT_TRUE(root->population().hero().autoCast().isHolding(0));
  (void)root->onKeyEvent(engine::KeyEvent{engine::KeyEventType::up, engine::LogicalKey::digit1, {}}, {});
  EXPECT_FALSE(root->population().hero().autoCast().isHolding(0));
}

// A spell the world takes sounds its cast for the hero, a buff and a heal alike.
TEST_F(SoloPlay, ASpellCastByItsKeySoundsItsCast) {
  makeRoot();
  frames(5);
  auto backend = std::make_shared<audio::testing::RecordingSfxBackend>();
  audio::AudioCatalog::loadFromJsonString(R"({"sfx":[{"id":"spell/light"},{"id":"spell/heal"}]})");
  audio::GameSfx::director().useBackend(backend);
  audio::GameSfx::director().catalogLoaded();
  const auto heard = [&](const char* id) {
    return std::count_if(backend->plays.begin(), backend->plays.end(),
                         [id](const audio::testing::SfxPlay& p) { return p.id == id; });
  };
  sim::HeadlessActor* hero = solo->world().actorState(solo->hero()->id);
  ASSERT_NE(hero, nullptr);
  hero->hotbarItemIds.resize(10);
  hero->hotbarItemIds[1] = 9007;
  hero->hotbarItemIds[0] = 9001;
  hero->mana = hero->maxMana;
  Character& h = root->population().hero();
  EXPECT_TRUE(h.activateHotbarSlot(1));
  frames(5);
  EXPECT_EQ(heard("spell/light"), 1);
  hero->hp = hero->maxHp / 2;
  frames(2);
  EXPECT_TRUE(h.activateHotbarSlot(0));
  frames(5);
  EXPECT_EQ(heard("spell/heal"), 1);
  audio::GameSfx::director().useBackend(nullptr);
}

// A spell key pressed while the spell cools down casts nothing and says so
// by the not-ready sound; a press refused for another reason has its line.
TEST_F(SoloPlay, ASpellKeyPressedWhileTheSpellCoolsDownSoundsNotReady) {
  makeRoot();
  frames(5);
  auto backend = std::make_shared<audio::testing::RecordingSfxBackend>();
  audio::AudioCatalog::loadFromJsonString(R"({"sfx":[{"id":"ui/not_ready"},{"id":"spell/out_of_mana"}]})");
  audio::GameSfx::director().useBackend(backend);
  audio::GameSfx::director().catalogLoaded();
  const auto notReady = [&] {
    return std::count_if(backend->plays.begin(), backend->plays.end(),
                         [](const audio::testing::SfxPlay& p) { return p.id == "ui/not_ready"; });
  };
  sim::HeadlessActor* hero = solo->world().actorState(solo->hero()->id);
  ASSERT_NE(hero, nullptr);
  hero->hotbarItemIds.resize(10);
  hero->hotbarItemIds[1] = 9007;
  hero->mana = hero->maxMana;
  hero->spellCooldowns[9007] = 5;
  Character& h = root->population().hero();
  const std::int64_t mana = hero->mana;
  EXPECT_FALSE(h.activateHotbarSlot(1));
  EXPECT_EQ(hero->mana, mana);
  EXPECT_EQ(notReady(), 1);
  const auto outOfMana = [&] {
    return std::count_if(backend->plays.begin(), backend->plays.end(),
                         [](const audio::testing::SfxPlay& p) { return p.id == "spell/out_of_mana"; });
  };
  EXPECT_EQ(outOfMana(), 0);
  // Without the wait but without the mana: the refusal's line and the
  // out-of-mana sound the world's refusal has, not the not-ready one.
  hero->spellCooldowns.erase(9007);
  hero->mana = 0;
  EXPECT_FALSE(h.activateHotbarSlot(1));
  EXPECT_EQ(notReady(), 1);
  EXPECT_EQ(outOfMana(), 1);
  EXPECT_TRUE(h.creature().banner());
  audio::GameSfx::director().useBackend(nullptr);
}

// A soul gem or blessed gem on the bar is not put on: its key says where a gem
// is used and changes nothing. The Jewel of God is not such a gem.
TEST_F(SoloPlay, AGemOnTheBarSaysItIsLaidOnAWeaponFromTheBag) {
  makeRoot();
  frames(5);
  sim::ItemImport::load();
  const auto first = [](auto pick) {
    for (const auto& [id, item] : sim::ItemImport::importedItems()) {
      if (!item.unused && !item.retired && pick(item)) return id;
    }
    return std::int64_t{0};
  };
  struct Case {
    const char* what;
    std::int64_t classId;
    bool told;
  };
  // The jewel first: a gem's line, once shown, would stand over its press.
  const std::vector<Case> cases = {
      {"jewel of god", first([](const sim::ItemData& d) { return d.godEnhance; }), false},
      {"soul gem", first([](const sim::ItemData& d) { return d.enhancesWeapon && !d.blessedEnhance && !d.godEnhance; }),
       true},
      {"blessed gem", first([](const sim::ItemData& d) { return d.blessedEnhance && !d.godEnhance; }), true},
  };
  sim::HeadlessActor* hero = solo->world().actorState(solo->hero()->id);
  ASSERT_NE(hero, nullptr);
  Character& h = root->population().hero();
  for (const Case& c : cases) {
    ASSERT_GT(c.classId, 0) << c.what;
    hero->inventory.clear();
    sim::HeadlessInventoryEntry gem;
    gem.itemClassId = c.classId;
    gem.count = 2;
    hero->inventory.push_back(gem);
    hero->hotbarItemIds.assign(10, std::nullopt);
    hero->hotbarItemIds[2] = c.classId;
    EXPECT_FALSE(h.activateHotbarSlot(2)) << c.what;
    const auto& banner = h.creature().banner();
    EXPECT_EQ(banner.has_value() && banner->text == kGemFromTheBagBanner, c.told) << c.what;
    ASSERT_EQ(hero->inventory.size(), 1U) << c.what;
    EXPECT_EQ(hero->inventory.front().count, 2) << c.what << ": nothing is spent";
  }
}

// Light Healing mends only the hero: at full health its key does nothing and
// costs nothing; a point short or more, it heals and is paid for.
TEST_F(SoloPlay, LightHealingAtFullHealthIsRefusedAndCostsNothing) {
  makeRoot();
  frames(5);
  sim::HeadlessActor* hero = solo->world().actorState(solo->hero()->id);
  ASSERT_NE(hero, nullptr);
  hero->hotbarItemIds.resize(10);
  hero->hotbarItemIds[0] = sim::spell_ids::lightHealing;
  Character& h = root->population().hero();
  const auto coolingDown = [&] {
    const auto it = hero->spellCooldowns.find(sim::spell_ids::lightHealing);
    return h.spellClock().isOnCooldown(sim::spell_ids::lightHealing) ||
           (it != hero->spellCooldowns.end() && it->second > 0);
  };
  struct Case {
    const char* name;
    std::int64_t missing;
    bool cast;
  };
  for (const Case c : {Case{"full health", 0, false}, Case{"one point short", 1, true},
                       Case{"half health", hero->maxHp / 2, true}}) {
    hero->spellCooldowns.clear();
    h.spellClock().reset();
    hero->mana = hero->maxMana;
    hero->hp = hero->maxHp - c.missing;
    const std::int64_t hp = hero->hp;
    EXPECT_EQ(h.activateHotbarSlot(0), c.cast) << c.name;
    if (c.cast) {
      EXPECT_LT(hero->mana, hero->maxMana) << c.name << ": the heal is paid for";
      EXPECT_GT(hero->hp, hp) << c.name;
      EXPECT_TRUE(coolingDown()) << c.name;
    } else {
      EXPECT_EQ(hero->mana, hero->maxMana) << c.name << ": no mana spent";
      EXPECT_EQ(hero->hp, hero->maxHp) << c.name;
      EXPECT_FALSE(coolingDown()) << c.name << ": no wait begun";
    }
  }
}

// A held key repeats a spell only while the hero can pay what its cast
// takes, gear surcharges counted: short of that it asks the world nothing,
// so no refusal flashes up at every tick of the hold.
TEST_F(SoloPlay, AHeldKeyRepeatsNoSpellTheHerosGearMakesTooDear) {
  makeRoot();
  frames(5);
  constexpr std::int64_t kRingClassId = 880002;
  constexpr std::int64_t kWeakLight = 9007;
  sim::HeadlessActor* hero = solo->world().actorState(solo->hero()->id);
  ASSERT_NE(hero, nullptr);
  hero->hotbarItemIds.assign(10, std::nullopt);
  hero->hotbarItemIds[0] = kWeakLight;
  // Ten points of cooldown reduction put 40 % on every spell's cost.
  sim::UniqueWeaponAbility ability;
  ability.cooldownReductionPercent = 10;
  sim::UniqueAbilityCatalog::registerAbility(kRingClassId, std::move(ability));
  hero->equipment[3] = sim::HeadlessInventoryEntry{.itemClassId = kRingClassId};
  Character& h = root->population().hero();
  const std::int64_t base = sim::Spells::def(kWeakLight)->manaCost;
  const std::int64_t cost = h.spellManaCost(kWeakLight);
  ASSERT_GT(cost, base) << "the ring makes the spell dearer";
  hero->mana = cost - 1;
  ASSERT_GE(hero->mana, base);
  EXPECT_FALSE(h.autoCastHotbarSlot(0));
  EXPECT_FALSE(h.creature().banner()) << "a repeat the hero cannot pay for says nothing";
  EXPECT_EQ(hero->mana, cost - 1);
  hero->mana = cost;
  EXPECT_TRUE(h.autoCastHotbarSlot(0)) << "paid in full, the repeat casts";
  EXPECT_EQ(hero->mana, 0);
}

// A weapon on the hotbar is put on by its key, into the hand the world picks.
TEST_F(SoloPlay, AWeaponOnTheHotbarIsWornByItsKey) {
  makeRoot();
  frames(5);
  sim::HeadlessActor* hero = solo->world().actorState(solo->hero()->id);
  hero->experience = sim::characterExperienceForLevel(12);
  hero->inventory.push_back(sim::HeadlessInventoryEntry{.itemInstanceId = "greatsword", .itemClassId = 8777});
  hero->hotbarItemIds.resize(10);
  hero->hotbarItemIds[4] = 8777;
  EXPECT_EQ(root->onKeyEvent(press(engine::LogicalKey::digit5), {}), engine::KeyEventResult::handled);
  const auto worn = std::find_if(hero->equipment.begin(), hero->equipment.end(),
                                 [](const auto& slot) { return slot.second.itemClassId == 8777; });
  ASSERT_NE(worn, hero->equipment.end()) << "the greatsword stayed in the bag";
  EXPECT_EQ(worn->second.itemInstanceId, std::optional<std::string>("greatsword"));
  EXPECT_TRUE(std::none_of(hero->inventory.begin(), hero->inventory.end(),
                           [](const sim::HeadlessInventoryEntry& row) { return row.itemClassId == 8777; }));
  EXPECT_EQ(root->population().hero().attackKind(), "melee");
}

TEST_F(SoloPlay, KeysTypedIntoATextFieldNeitherWalkNorCast) {
  bool typing = true;
  root = std::make_unique<GameWorldRoot>(solo, WorldRootHooks{.textFieldFocused = [&] { return typing; }});
  frames(5);
  sim::HeadlessActor* hero = solo->world().actorState(solo->hero()->id);
  hero->hotbarItemIds.resize(10);
  hero->hotbarItemIds[0] = 9031;
  const std::int64_t startX = solo->hero()->tileX();
  // D held on the widget while a chat line has the keyboard.
  engine::KeySet held{engine::LogicalKey::keyD};
  root->setHeldKeys(&held);
  frames(60);
  EXPECT_EQ(solo->hero()->tileX(), startX);
  Character& h = root->population().hero();
  for (const engine::LogicalKey key : {engine::LogicalKey::digit1, engine::LogicalKey::space, engine::LogicalKey::keyR,
                                       engine::LogicalKey::enter, engine::LogicalKey::keyQ}) {
    EXPECT_EQ(root->onKeyEvent(press(key), {}), engine::KeyEventResult::ignored) << static_cast<int>(key);
  }
  EXPECT_FALSE(h.autoCast().isHolding(0));
  EXPECT_FALSE(h.pullLootHold().pressed());
  EXPECT_FALSE(h.creature().banner()) << "no cast was asked for";

  // The field lets go of the keyboard: the same held key walks, a digit casts.
  typing = false;
  frames(60);
  EXPECT_GT(solo->hero()->tileX(), startX);
  root->setHeldKeys(nullptr);
  EXPECT_EQ(root->onKeyEvent(press(engine::LogicalKey::digit1), {}), engine::KeyEventResult::handled);
  EXPECT_TRUE(h.autoCast().isHolding(0));
  // A slot held when the field takes the keyboard stops repeating.
  typing = true;
  frames(30);
  EXPECT_FALSE(h.autoCast().isHolding(0));
}

TEST_F(SoloPlay, ASpellCastAtAPlaceWaitsForATapOnTheGroundOrOnTheHerosOwnFigure) {
  makeRoot();
  frames(5);
  sim::HeadlessActor* hero = solo->world().actorState(solo->hero()->id);
  hero->hotbarItemIds.resize(10);
  hero->hotbarItemIds[0] = sim::spell_ids::wildGrowth;
  hero->hotbarItemIds[1] = 9055;  // scorching earth, aimed at the ground only
  // A hero whose class knows the spell: the client asks nothing of the world
  // for a spell its hero has not learned.
  const auto becomes = [&](const char* hunterClass) {
    sim::HeadlessActor* a = solo->world().actorState(solo->hero()->id);
    a->hunterClassId = hunterClass;
    a->experience = sim::CharacterProgress::experienceForLevel(150);
    a->mana = a->maxMana = 100000;
  };
  becomes("natureMage");
  solo->world().actorState(solo->hero()->id)->skillPoints.set("wild_growth", 1);
  Character& h = root->population().hero();
  const auto tapTile = [&](std::int64_t x, std::int64_t y) {
    root->tapWorld(engine::Vector2(static_cast<double>(x) * 16 + 8, static_cast<double>(y) * 16 + 8));
  };
  const auto release = [&](engine::LogicalKey key) {
    (void)root->onKeyEvent(engine::KeyEvent{engine::KeyEventType::up, key, {}}, {});
  };
  // No target: the press asks nothing of the world and the spell waits.
  ASSERT_EQ(root->onKeyEvent(press(engine::LogicalKey::digit1), {}), engine::KeyEventResult::handled);
  release(engine::LogicalKey::digit1);
  EXPECT_EQ(h.pendingLaunchSpell(), sim::spell_ids::wildGrowth);
  EXPECT_FALSE(h.creature().banner());
  // Holding the key longer does not let it go again.
  frames(30);
  EXPECT_EQ(h.pendingLaunchSpell(), sim::spell_ids::wildGrowth);
  // Pressed again it is let go; a third press arms it anew.
  (void)root->onKeyEvent(press(engine::LogicalKey::digit1), {});
  release(engine::LogicalKey::digit1);
  EXPECT_FALSE(h.pendingLaunchSpell());
  (void)root->onKeyEvent(press(engine::LogicalKey::digit1), {});
  release(engine::LogicalKey::digit1);
  ASSERT_EQ(h.pendingLaunchSpell(), sim::spell_ids::wildGrowth);

  // A tap on the hero's own figure (its upper half too) is the spell's: the
  // hero does not walk, and the cast goes to the world, which answers it.
  const sim::HeadlessActor* a = solo->hero();
  const std::int64_t x = a->tileX(), y = a->tileY();
  const engine::Vector2 head = h.creature().position() + engine::Vector2(8, -8);
  ASSERT_TRUE(h.figureContains(head));
  root->tapWorld(head);
  frames(20);
  EXPECT_EQ(solo->hero()->tileX(), x);
  EXPECT_EQ(solo->hero()->tileY(), y);
  EXPECT_TRUE(h.creature().banner() || !h.pendingLaunchSpell()) << "refused with its reason, or cast";
  EXPECT_FALSE(h.pendingInteraction());

  // A spell aimed at the ground is not taken by the figure, only by the ground.
  // Wild Growth shares the attack lockout: the next attack waits it out.
  becomes("fireMage");
  for (int i = 0; i < 60 * 5 && h.spellClock().offensiveGroupLeft() > 0; ++i) frames(1);
  (void)root->onKeyEvent(press(engine::LogicalKey::digit2), {});
  release(engine::LogicalKey::digit2);
  ASSERT_EQ(h.pendingLaunchSpell(), 9055) << "another spell replaces the waiting one";
  EXPECT_FALSE(h.onTapOwnSprite(head));
  tapTile(x + 3, y);
  frames(60);
  EXPECT_EQ(solo->hero()->tileX(), x) << "the tap on the ground cast instead of walking";
  // Armed again if the world took the cast at the ground.
  if (!h.pendingLaunchSpell()) {
    // The client keeps the wait the world reported: armed once it is over.
    for (int i = 0; i < 60 * 30 && h.spellClock().cooldownRemaining(9055) > 0; ++i) frames(1);
    (void)root->onKeyEvent(press(engine::LogicalKey::digit2), {});
    release(engine::LogicalKey::digit2);
  }
  // While a spell waits the hero holds its swing at a monster beside it.
  const std::int64_t monster = monsterBesideHero();
  ASSERT_NE(monster, 0);
  frames(10);
  ASSERT_EQ(h.pendingLaunchSpell(), 9055);
  (void)h.cycleTarget();
  ASSERT_NE(h.target(), nullptr);
  frames(60);
  EXPECT_EQ(h.attacksSent(), 0);
  // Death lets it go.
  root->bridge().applyEvents({sim::ActorDamagedEvent{.actorId = kLocalActorId, .hp = 0, .maxHp = 50}});
  frames(2);
  ASSERT_TRUE(h.dead());
  EXPECT_FALSE(h.pendingLaunchSpell());
}

TEST_F(SoloPlay, WithNothingWaitingATapOnTheGroundWalksThere) {
  makeRoot();
  frames(5);
  Character& h = root->population().hero();
  ASSERT_FALSE(h.pendingLaunchSpell());
  EXPECT_FALSE(h.tryGroundCast(h.creature().position()));
  const std::int64_t x = solo->hero()->tileX(), y = solo->hero()->tileY();
  root->tapWorld(engine::Vector2(static_cast<double>(x + 3) * 16 + 8, static_cast<double>(y) * 16 + 8));
  frames(120);
  EXPECT_GT(solo->hero()->tileX(), x);
}

TEST_F(SoloPlay, SpaceTakesTheMonstersInRangeNearestFirstThenBeginsAgain) {
  makeRoot();
  frames(10);
  const sim::HeadlessActor* hero = solo->hero();
  std::vector<std::int64_t> placed;
  for (const sim::HeadlessMonsterSnapshot* m : solo->world().monstersOnFloor(hero->floorId)) {
    if (!m->alive || m->creatureId == 1267 || placed.size() == 3) continue;
    const std::int64_t dx = static_cast<std::int64_t>(placed.size()) + 2;
    if (solo->world().tryMoveMonsterToTile(m->entityId, hero->tileX() + dx, hero->tileY() + 3)) {
      placed.push_back(m->entityId);
    }
  }
  ASSERT_EQ(placed.size(), 3u);
  // Far monsters out of the way: only these three are in range.
  for (const sim::HeadlessMonsterSnapshot* m : solo->world().monstersOnFloor(hero->floorId)) {
    if (std::find(placed.begin(), placed.end(), m->entityId) == placed.end() &&
        chebyshevTiles(m->tileX(), m->tileY(), hero->tileX(), hero->tileY()) <= 14) {
      sim::HeadlessMonsterSnapshot* far = solo->world().monster(m->entityId);
      far->alive = false;
    }
  }
  frames(30);
  Character& h = root->population().hero();
  const auto nearest = [&] {
    std::vector<std::int64_t> order;
    for (Creature* c : root->population().creatures().getCreaturesNear(h.creature().position(), 12 * 16)) {
      if (c->kind() == CreatureKind::monster) order.push_back(c->netId());
    }
    return order;
  }();
  ASSERT_EQ(nearest.size(), 3u);
  std::vector<std::int64_t> picks;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(h.cycleTarget());
    picks.push_back(h.targetHandle().netId());
  }
  EXPECT_EQ(std::vector<std::int64_t>(picks.begin(), picks.begin() + 3), nearest);
  EXPECT_EQ(picks[3], nearest[0]) << "the nearest other than the current target";
}

TEST_F(SoloPlay, AWandShootsFromWhereTheHeroStandsAndItsMissileFliesToTheMonster) {
  makeRoot();
  frames(10);
  sim::HeadlessActor* hero = solo->world().actorState(solo->hero()->id);
  hero->equipment.erase(kMainHandSlot);
  hero->equipment.erase(kSecondHandSlot);
  hero->equipment[kMainHandSlot] =
      sim::HeadlessInventoryEntry{.itemInstanceId = "wand", .itemClassId = 8715, .attackElement = "fire"};
  hero->mana = hero->maxMana = 200;
  Character& h = root->population().hero();
  EXPECT_EQ(h.attackKind(), "wand");
  EXPECT_EQ(h.wandElement(), DamageElement::fire);
  // A monster four tiles off, in a clear line along the road.
  std::int64_t id = 0;
  for (const sim::HeadlessMonsterSnapshot* m : solo->world().monstersOnFloor(hero->floorId)) {
    if (!m->alive || m->creatureId == 1267) continue;
    for (const std::int64_t dx : {4, -4}) {
      if (solo->world().tryMoveMonsterToTile(m->entityId, hero->tileX() + dx, hero->tileY())) id = m->entityId;
      if (id != 0) break;
    }
    if (id != 0) break;
  }
  ASSERT_NE(id, 0);
  frames(2);
  h.setTarget(root->population().creatures().handle(id));
  bool flew = false;
  for (int i = 0; i < 60 && !flew; ++i) {
    frames(1);
    for (const Projectile& p : root->population().projectiles().flights()) {
      flew |= p.kind == ProjectileKind::magicMissile && p.argb == ProjectileLayer::wandArgb(DamageElement::fire);
    }
  }
  EXPECT_TRUE(flew) << "no missile after " << h.attacksSent() << " attacks";
  EXPECT_EQ(solo->hero()->tileX(), hero->tileX());

  // A monster's bolt the world announces flies on the viewed floor.
  sim::MonsterRangedCastEvent bolt;
  bolt.entityId = id;
  bolt.floorId = root->floorId();
  bolt.fromWorldX = 40;
  bolt.fromWorldY = 40;
  bolt.toWorldX = 200;
  bolt.toWorldY = 40;
  bolt.isArrow = true;
  bolt.targetActorId = hero->id;
  const std::size_t before = root->population().projectiles().flights().size();
  root->bridge().applyEvents({bolt});
  EXPECT_EQ(root->population().projectiles().flights().size(), before + 1);
  bolt.floorId = root->floorId() + 1;
  root->bridge().applyEvents({bolt});
  EXPECT_EQ(root->population().projectiles().flights().size(), before + 1) << "another floor's bolt is not shown";
}

// The world strikes when the hero shoots; the monster shows the hit, its
// number and its blood, when the wand's missile gets there.
TEST_F(SoloPlay, AWandShotsHitShowsOnTheMonsterWhenItsMissileLands) {
  makeRoot();
  frames(10);
  sim::HeadlessActor* hero = solo->world().actorState(solo->hero()->id);
  hero->equipment.erase(kMainHandSlot);
  hero->equipment.erase(kSecondHandSlot);
  hero->equipment[kMainHandSlot] =
      sim::HeadlessInventoryEntry{.itemInstanceId = "wand", .itemClassId = 8715, .attackElement = "fire"};
  hero->mana = hero->maxMana = 200;
  Character& h = root->population().hero();
  std::int64_t id = 0;
  for (const sim::HeadlessMonsterSnapshot* m : solo->world().monstersOnFloor(hero->floorId)) {
    if (!m->alive || m->creatureId == 1267) continue;
    for (const std::int64_t dx : {5, -5}) {
      if (solo->world().tryMoveMonsterToTile(m->entityId, hero->tileX() + dx, hero->tileY())) id = m->entityId;
      if (id != 0) break;
    }
    if (id != 0) break;
  }
  ASSERT_NE(id, 0);
  // It stands still and lives through a few shots.
  solo->world().monsters.forEach([&](const std::int64_t& key, const std::unique_ptr<sim::HeadlessMonsterSnapshot>& m) {
    if (key == id) m->hp = m->maxHp = 100000;
  });
  frames(2);
  h.setTarget(root->population().creatures().handle(id));
  const auto wandFlights = [&] {
    std::size_t n = 0;
    for (const Projectile& p : root->population().projectiles().flights()) {
      n += p.kind == ProjectileKind::magicMissile && p.argb == ProjectileLayer::wandArgb(DamageElement::fire) ? 1 : 0;
    }
    return n;
  };
  const std::uint64_t sent = h.attacksSent();
  for (int i = 0; i < 120 && wandFlights() == 0; ++i) frames(1);
  ASSERT_EQ(wandFlights(), 1u) << "no missile after " << h.attacksSent() - sent << " attacks";
  const Creature* monster = root->population().creatures().find(id);
  ASSERT_NE(monster, nullptr);
  EXPECT_TRUE(monster->numbers().empty()) << "the hit waits for its missile";
  EXPECT_TRUE(monster->splashes().empty());
  int flying = 0;
  while (wandFlights() > 0 && flying < 120) {
    frames(1);
    ++flying;
  }
  EXPECT_GT(flying, 3) << "five tiles take the missile a while";
  EXPECT_EQ(monster->numbers().size(), 1u) << "the hit shows as the missile lands";
  EXPECT_FALSE(monster->splashes().empty());
}

// A colour chosen in the character panel dresses the hero in the world too,
// at once: the figure on the map is drawn from the recoloured sheet.
TEST_F(SoloPlay, ARecolourInTheCharacterPanelRedrawsTheHeroInTheWorld) {
  makeRoot();
  frames(5);
  sim::HeadlessActor* hero = solo->world().actorState(solo->hero()->id);
  hero->equipment.clear();
  hero->outfitProgress.sex = sim::CharacterSex::male;
  hero->appearance = sim::CharacterPieceAppearance{.bodyId = std::string(sim::kMaleStarterOutfitId),
                                                   .faceId = std::string(sim::kMaleStarterOutfitId),
                                                   .hairId = std::string(sim::kMaleStarterOutfitId)};
  HeroSprite& sprite = root->population().heroSprite();
  const auto drawn = [&] {
    frames(2);
    engine::RecordingCanvas canvas;
    sprite.render(canvas);
    return sprite.sheets()->images();
  };
  const auto sheetsOf = [](const sim::CharacterPieceAppearance& look) {
    auto sheets = CharacterSheets::forAppearance(look);
    sheets->load();
    return sheets->images();
  };
  sim::CharacterPieceAppearance chosen = hero->appearance;
  chosen.hairColor = 0xB8361E;
  // A recoloured sheet is made at once (the plain one loads later).
  const std::vector<std::shared_ptr<engine::Image>> red = sheetsOf(chosen);
  ASSERT_FALSE(red.empty());
  ASSERT_NE(drawn(), red);

  CharacterPanelState& panel = root->characterPanel();
  panel.open();
  panel.openColorDialog(0);
  ASSERT_TRUE(panel.colorDialog());
  panel.colorDialog()->pickPreset(0xB8361E);
  panel.dialogApply();
  ASSERT_EQ(hero->appearance, chosen) << "the world took the new hair colour";
  EXPECT_EQ(drawn(), red) << "the hero on the map wears the new colour";
}

TEST_F(SoloPlay, EnhancedGearGlowsOnTheHeroAndAFullEnhancedSetRingsIt) {
  makeRoot();
  frames(5);
  sim::HeadlessActor* hero = solo->world().actorState(solo->hero()->id);
  hero->equipment.erase(kSecondHandSlot);
  hero->equipment[kMainHandSlot] = sim::HeadlessInventoryEntry{.itemInstanceId = "blade", .itemClassId = 8715};
  const auto imageDraws = [&](int size) {
    frames(2);
    engine::RecordingCanvas canvas;
    root->population().heroSprite().render(canvas);
    // By the source square: the glow's pictures live only while they are drawn.
    return std::count_if(canvas.commands().begin(), canvas.commands().end(), [size](const auto& c) {
      return c.op == engine::RecordingCanvas::Op::drawImageRect && c.source.width() == size &&
             c.source.height() == size;
    });
  };
  // The held icon loads on the first frames it is asked for.
  (void)imageDraws(16);
  const auto plain = imageDraws(16);
  ASSERT_GT(plain, 0);
  hero->equipment[kMainHandSlot].enhanceLevel = 6;
  EXPECT_EQ(imageDraws(16), plain + 1) << "the glow over the weapon";
  EXPECT_EQ(imageDraws(HeroSprite::kAuraSize), 0);
  for (const std::int64_t slot : {9, 2, 10, 8}) {
    hero->equipment[slot] = sim::HeadlessInventoryEntry{
        .itemInstanceId = "piece" + std::to_string(slot), .itemClassId = 8715, .enhanceLevel = slot == 10 ? 3 : 7};
  }
  EXPECT_EQ(root->population().hero().fullSetEnhanceLevel(), 3);
  EXPECT_EQ(imageDraws(HeroSprite::kAuraSize), 1);
  {
    // The aura rings the figure over its body, not under it.
    frames(2);
    engine::RecordingCanvas canvas;
    root->population().heroSprite().render(canvas);
    const auto& all = canvas.commands();
    const auto aura = std::find_if(all.begin(), all.end(), [](const auto& c) {
      return c.op == engine::RecordingCanvas::Op::drawImageRect && c.source.width() == HeroSprite::kAuraSize;
    });
    const auto body = std::find_if(all.begin(), all.end(), [](const auto& c) {
      return c.op == engine::RecordingCanvas::Op::drawImageRect && c.source.width() == 16 && c.source.height() == 32;
    });
    ASSERT_NE(aura, all.end());
    ASSERT_NE(body, all.end());
    EXPECT_GT(aura - all.begin(), body - all.begin());
  }
  // The tempered body armour glows over the figure: one more picture of a
  // body's size than the body's own sheets.
  const auto bodyDraws = [&] {
    frames(2);
    engine::RecordingCanvas canvas;
    root->population().heroSprite().render(canvas);
    return std::count_if(canvas.commands().begin(), canvas.commands().end(), [](const auto& c) {
      return c.op == engine::RecordingCanvas::Op::drawImageRect && c.source.width() == 16 && c.source.height() == 32;
    });
  };
  const auto glowing = bodyDraws();
  // The setting that hides the glow of enhanced gear hides the weapon's, the body's and the set's.
  showEnhanceGlow = false;
  EXPECT_EQ(imageDraws(HeroSprite::kAuraSize), 0);
  EXPECT_EQ(imageDraws(16), plain);
  EXPECT_EQ(bodyDraws(), glowing - 1);
  showEnhanceGlow = true;
  hero->equipment.erase(10);
  EXPECT_EQ(root->population().hero().fullSetEnhanceLevel(), 0);
  EXPECT_EQ(imageDraws(HeroSprite::kAuraSize), 0);
}

// The hero's rage burns on the beat of its gear's glow, 5.5 a second of its
// clock, not on the clock itself.
TEST_F(SoloPlay, TheHerosRageBurnsOnTheBeatOfItsGearsGlow) {
  makeRoot();
  frames(5);
  sim::HeadlessActor* hero = solo->world().actorState(solo->hero()->id);
  hero->hunterClassId = "swordsman";
  hero->skillPoints.set("battle_fury", 1);
  Character& h = root->population().hero();
  // The rim, the tongues and the sparks, told by their colours.
  const auto flames = [](const engine::RecordingCanvas& canvas) {
    std::vector<std::vector<engine::Vector2>> out;
    for (const auto& d : canvas.draws()) {
      const std::uint32_t rgb = d.paint.color.toArgb32() & 0xFFFFFFu;
      if (rgb == 0xC52A20u || rgb == 0xE13A29u || rgb == 0xEB4C30u) out.push_back(d.points);
    }
    return out;
  };
  for (const int wait : {7, 40, 95}) {
    hero->hp = std::max<std::int64_t>(1, hero->maxHp / 3);
    frames(wait);
    const Character::AxeRage rage = h.axeRage();
    ASSERT_GT(rage.current, 0) << "a hero at a third of its life rages";
    engine::RecordingCanvas drawn;
    root->population().heroSprite().render(drawn);
    engine::RecordingCanvas beat;
    RageAuraEffect::paint(beat, 16, 32, rage.maximum, h.clockSeconds() * HeldItemDrawing::kGlowPhasePerSecond,
                          rage.current);
    engine::RecordingCanvas clock;
    RageAuraEffect::paint(clock, 16, 32, rage.maximum, h.clockSeconds(), rage.current);
    ASSERT_FALSE(flames(beat).empty());
    EXPECT_EQ(flames(drawn), flames(beat)) << "after " << wait << " frames";
    EXPECT_NE(flames(drawn), flames(clock));
  }
}

// The hero drawn into a picture of its own, its tile's top-left corner at
// (24, 32), so the 16 x 32 figure fills x 24..40, y 16..48.
QImage heroPicture(GameWorldRoot& root) {
  QImage out(64, 64, QImage::Format_ARGB32_Premultiplied);
  out.fill(QColor(40, 90, 40));
  QPainter painter(&out);
  engine::QPainterCanvas canvas(painter);
  const engine::Vector2 p = root.population().hero().creature().position();
  canvas.translate(24 - p.x, 32 - p.y);
  root.population().heroSprite().render(canvas);
  return out;
}

// The pixels of the figure that differ between two pictures by more than
// `least` in some colour channel.
int pixelsChangedBy(const QImage& a, const QImage& b, int least) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
      n += d > least ? 1 : 0;
    }
  }
  return n;
}

TEST_F(SoloPlay, ATemperedVestOfTheLightSetGlowsOnTheHeroFromItsFirstLevel) {
  makeRoot();
  frames(5);
  sim::HeadlessActor* hero = solo->world().actorState(solo->hero()->id);
  // Felt Cap, Padded Vest, Linen Breeches, Soft Shoes.
  for (const auto& [slot, item] : {std::pair{8, 600}, {2, 601}, {9, 602}, {10, 603}}) {
    hero->equipment[slot] =
        sim::HeadlessInventoryEntry{.itemInstanceId = "light" + std::to_string(slot), .itemClassId = item};
  }
  // The most pixels of the figure the glow brightens clearly (by more than
  // 24 in a channel) at once, over two and a half seconds of play: long
  // enough for the shimmer to sweep across the vest at any level.
  const auto brightest = [&] {
    int most = 0;
    for (int sample = 0; sample < 30; ++sample) {
      frames(5);
      showEnhanceGlow = false;
      const QImage off = heroPicture(*root);
      showEnhanceGlow = true;
      const QImage on = heroPicture(*root);
      most = std::max(most, pixelsChangedBy(on, off, 24));
      // The glow keeps to the vest and the hands over it: the boots, at the
      // foot of the figure, never change.
      EXPECT_EQ(pixelsChangedBy(on.copy(0, 44, 64, 20), off.copy(0, 44, 64, 20), 0), 0);
    }
    return most;
  };
  hero->equipment[2].enhanceLevel = 0;
  EXPECT_EQ(brightest(), 0) << "an untempered vest does not glow";
  for (std::int64_t level = 1; level <= 5; ++level) {
    hero->equipment[2].enhanceLevel = level;
    EXPECT_GE(brightest(), 8) << "the vest at +" << level << " shows no glow";
  }
}

TEST_F(SoloPlay, WornArmourDressesTheHeroAndTakingItOffGivesItsLookBack) {
  makeRoot();
  WorldPopulation& world = root->population();
  engine::RecordingCanvas canvas;
  frames(1);
  root->actorStage().renderTree(canvas);
  ASSERT_NE(world.heroSprite().sheets(), nullptr);
  const std::vector<std::string> chosen = world.heroSprite().sheets()->paths();
  sim::HeadlessActor* hero = solo->world().actorState(kLocalActorId);
  hero->equipment[2] = sim::HeadlessInventoryEntry{.itemClassId = 609, .materialTier = 2};  // Iron Cuirass
  hero->equipment[10] = sim::HeadlessInventoryEntry{.itemClassId = 603};                    // Soft Shoes
  EXPECT_EQ(world.hero().armorLayers().wireId(), "chest=heavy:2,boots=light:0");
  frames(1);
  root->actorStage().renderTree(canvas);
  const auto& dressed = world.heroSprite().sheets();
  ASSERT_NE(dressed, nullptr);
  EXPECT_TRUE(dressed->ready()) << "made at once, drawn this frame";
  EXPECT_EQ(dressed->paths().front(), "animations/outfits/ragdoll/ragdoll_outfit_animation.png");
  // Drawing the same armour again makes nothing new.
  frames(1);
  root->actorStage().renderTree(canvas);
  EXPECT_EQ(world.heroSprite().sheets(), dressed);
  hero->equipment.clear();
  frames(1);
  root->actorStage().renderTree(canvas);
  EXPECT_EQ(world.heroSprite().sheets()->paths(), chosen);
}

TEST_F(SoloPlay, TheHeroFallsShowsItsCorpseAndRisesAtHomeOnEnter) {
  makeRoot();
  WorldPopulation& world = root->population();
  const std::int64_t id = monsterBesideHero();
  ASSERT_NE(id, 0);
  solo->world().actorState(kLocalActorId)->hp = 1;
  frames(2);
  // Monsters of the start floor strike back once struck.
  ASSERT_EQ(root->onKeyEvent(press(engine::LogicalKey::space), {}), engine::KeyEventResult::handled);
  for (int frame = 0; frame < 60 * 60 && !world.hero().dead(); ++frame) frames(1);
  ASSERT_TRUE(world.hero().dead());
  EXPECT_TRUE(world.hero().deathState().dead()) << "the death screen is up";
  for (const std::string& m : messages) EXPECT_EQ(m.find("fallen"), std::string::npos) << m;
  frames(2);
  // The dead hero is drawn as its corpse, under whoever stands on its row,
  // and carries no light.
  engine::RecordingCanvas canvas;
  root->render(canvas);
  engine::RecordingCanvas corpse;
  world.heroSprite().render(corpse);
  EXPECT_FALSE(corpse.draws().empty()) << "the fallen hero left nothing on the ground";
  const double feet = world.hero().creature().feetY();
  EXPECT_EQ(ActorStage::rowOfFeet(world.heroSprite().stageY()), ActorStage::rowOfFeet(feet));
  EXPECT_LT(world.heroSprite().stageY(), static_cast<double>(ActorStage::rowOfFeet(feet)) * 16 + 1)
      << "first of its row, so any actor standing there covers it";
  ASSERT_NE(world.heroLight(), nullptr);
  EXPECT_FALSE(root->sfx().holds(world.heroLight())) << "a fallen hero gives no light";
  EXPECT_EQ(root->onKeyEvent(press(engine::LogicalKey::enter), {}), engine::KeyEventResult::handled);
  EXPECT_FALSE(world.hero().dead());
  EXPECT_EQ(solo->hero()->hp, solo->hero()->maxHp);
  frames(2);
  EXPECT_TRUE(root->sfx().holds(world.heroLight())) << "risen, its light is back";
  EXPECT_DOUBLE_EQ(world.heroSprite().stageY(), world.hero().creature().feetY());
  // Enter does nothing for the living.
  EXPECT_FALSE(world.hero().respawn());
}

// The night reign's grounds hold the hero's light to two tiles: arriving
// there ends a great light, leaving gives the whole light back, and a floor
// that changes nothing of the cap leaves a great light burning.
TEST_F(SoloPlay, TheNightReignsGroundsHoldTheHerosLightToTwoTiles) {
  makeRoot();
  WorldPopulation& world = root->population();
  HeroStatuses& statuses = world.hero().statuses();
  frames(2);
  ASSERT_NE(world.heroLight(), nullptr);
  EXPECT_DOUBLE_EQ(world.heroLight()->radius, 4);
  statuses.applyGreatLight(20, 8);
  frames(2);
  EXPECT_DOUBLE_EQ(world.heroLight()->radius, 8);
  root->placeHero(102, 64, 112);
  frames(2);
  ASSERT_EQ(root->floorId(), 102);
  EXPECT_DOUBLE_EQ(world.heroLight()->radius, 8) << "no cap here: the great light burns on";
  EXPECT_NE(statuses.lightColor(), HeroStatuses::kWhiteLight);
  root->placeHero(sim::NightReignRules::eventFloorId, 50, 52);
  frames(2);
  ASSERT_EQ(root->floorId(), sim::NightReignRules::eventFloorId);
  EXPECT_DOUBLE_EQ(world.heroLight()->radius, 2);
  EXPECT_EQ(statuses.lightColor(), HeroStatuses::kWhiteLight) << "the cap put the great light out";
  statuses.applyGreatLight(20, 8);
  frames(2);
  EXPECT_DOUBLE_EQ(world.heroLight()->radius, 2) << "a light spell cannot widen it past the cap";
  root->placeHero(SoloWorld::kStartFloor, 101, 121);
  frames(2);
  EXPECT_DOUBLE_EQ(world.heroLight()->radius, 4);
}

TEST(HeroCorpse, TheFallenLieAsCorpsesExceptInTheArenaAndInAMatch) {
  struct Case {
    std::int64_t floorId;
    std::int64_t hp;
    bool inMatch;
    bool corpse;
  };
  for (const Case c : {Case{100, 0, false, true}, Case{100, -3, false, true}, Case{100, 1, false, false},
                       Case{103, 0, false, false}, Case{100, 0, true, false}, Case{-1200, 0, false, true}}) {
    EXPECT_EQ(HeroSprite::showsCorpse(c.floorId, c.hp, c.inMatch), c.corpse)
        << "floor " << c.floorId << " hp " << c.hp << (c.inMatch ? " in a match" : "");
  }
}

TEST_F(SoloPlay, AMonsterThatLeavesTheWorldMidAttackIsLetGoAndNothingReachesIt) {
  makeRoot();
  WorldPopulation& world = root->population();
  const std::int64_t id = monsterBesideHero();
  ASSERT_NE(id, 0);
  frames(2);
  ASSERT_EQ(root->onKeyEvent(press(engine::LogicalKey::space), {}), engine::KeyEventResult::handled);
  const CreatureHandle target = world.hero().targetHandle();
  ASSERT_NE(target.get(), nullptr);
  frames(30);  // the first swing is under way
  // The world drops the monster while the hero is swinging at it.
  solo->world().unregisterMonster(id);
  const std::int64_t sent = world.hero().attacksSent();
  frames(120);
  EXPECT_TRUE(target.expired());
  EXPECT_EQ(world.hero().target(), nullptr);
  EXPECT_EQ(world.creatures().find(id), nullptr);
  EXPECT_LE(world.hero().attacksSent(), sent + 1);
}

// A held monster some tiles off along the road (it neither walks nor dies),
// or 0 when none could be put there.
std::int64_t heldMonsterAt(SoloWorld& solo, std::int64_t dx) {
  const sim::HeadlessActor* hero = solo.hero();
  for (const sim::HeadlessMonsterSnapshot* m : solo.world().monstersOnFloor(hero->floorId)) {
    if (!m->alive || m->creatureId == 1267) continue;
    if (!solo.world().tryMoveMonsterToTile(m->entityId, hero->tileX() + dx, hero->tileY()) &&
        !solo.world().tryMoveMonsterToTile(m->entityId, hero->tileX() - dx, hero->tileY())) {
      continue;
    }
    sim::HeadlessMonsterSnapshot* held = solo.world().monster(m->entityId);
    held->hp = held->maxHp = 1'000'000;
    held->freezeRemainingSeconds = 3600;
    return m->entityId;
  }
  return 0;
}

// The distance a weapon's card gives is the one its wielder strikes from: a
// bow shoots from its own range, though the world would take a shot from
// further; a wand whose record names no range sends its bolt as far as any.
TEST_F(SoloPlay, AShooterStrikesFromTheRangeItsWeaponsCardGivesAndNoFurther) {
  struct Case {
    const char* what;
    sim::HeadlessInventoryEntry weapon;
    std::int64_t reach;
  };
  const std::vector<Case> cases = {
      {"a bow with arrows", sim::HeadlessInventoryEntry{.itemInstanceId = "bow", .itemClassId = 435}, 6},
      {"a fire wand", sim::HeadlessInventoryEntry{.itemInstanceId = "wand", .itemClassId = 8715, .attackElement = "fire"},
       10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    solo = std::make_shared<SoloWorld>(dataFolder());
    solo->enterStartFloor();
    solo->enter(SoloWorld::kStartFloor, 101, 121);
    root = std::make_unique<GameWorldRoot>(solo, WorldRootHooks{.autoFollowOnAttack = [] { return false; }});
    frames(10);
    sim::HeadlessActor* hero = solo->world().actorState(solo->hero()->id);
    hero->equipment.erase(kMainHandSlot);
    hero->equipment.erase(kSecondHandSlot);
    hero->equipment[kMainHandSlot] = c.weapon;
    hero->equipment[sim::kAmmoSlot] = sim::HeadlessInventoryEntry{.itemInstanceId = "arrows", .itemClassId = 436,
                                                                  .count = 500};
    hero->mana = hero->maxMana = 100000;
    Character& h = root->population().hero();
    std::string card = "none";
    for (const ItemStatLine& l : ItemDetailsViewData::fromItem(c.weapon, nullptr, {}).statLines) {
      if (l.label == "Range") card = l.value;
    }
    EXPECT_EQ(card, std::to_string(c.reach));
    EXPECT_EQ(h.attackReachTiles(), c.reach);

    // Set on a monster one tile past that range (or at the farthest a target
    // is held), the hero walks in and shoots from the range, not from where
    // the world would still take the shot.
    const std::int64_t start = std::min<std::int64_t>(c.reach + 1, 8);
    const std::int64_t id = heldMonsterAt(*solo, start);
    ASSERT_NE(id, 0);
    frames(2);
    h.setTarget(root->population().creatures().handle(id));
    const auto distance = [&] {
      const sim::HeadlessMonsterSnapshot* m = solo->world().monster(id);
      return sim::tileChebyshev(m->tileX(), m->tileY(), h.creature().tileX(), h.creature().tileY());
    };
    std::int64_t firstShotFrom = -1;
    for (int i = 0; i < 60 * 6 && firstShotFrom < 0; ++i) {
      const std::int64_t before = distance();
      frames(1);
      if (h.attacksSent() > 0) firstShotFrom = std::min(before, distance());
    }
    EXPECT_EQ(firstShotFrom, std::min(c.reach, start));
    root.reset();
  }
}

TEST_F(SoloPlay, AFighterClosesInOnItsTargetAndFollowsOneThatStepsAwayOnlyWithAutoFollowOn) {
  for (const bool follow : {false, true}) {
    SCOPED_TRACE(follow ? "auto-follow on" : "auto-follow off");
    solo = std::make_shared<SoloWorld>(dataFolder());
    solo->enterStartFloor();
    solo->enter(SoloWorld::kStartFloor, 101, 121);
    bool autoFollow = follow;
    root = std::make_unique<GameWorldRoot>(solo,
                                           WorldRootHooks{.autoFollowOnAttack = [&] { return autoFollow; },
                                                          .setAutoFollowOnAttack = [&](bool on) { autoFollow = on; }});
    frames(10);
    Character& hero = root->population().hero();
    ASSERT_EQ(hero.attackKind(), "melee");
    const std::int64_t id = heldMonsterAt(*solo, 3);
    ASSERT_NE(id, 0);
    frames(2);
    const auto distance = [&] {
      const sim::HeadlessMonsterSnapshot* m = solo->world().monster(id);
      return sim::tileChebyshev(m->tileX(), m->tileY(), solo->hero()->tileX(), solo->hero()->tileY());
    };
    const auto playUntilBeside = [&] {
      for (int i = 0; i < 60 * 6 && (distance() > 1 || hero.creature().moving()); ++i) frames(1);
      return distance() == 1;
    };
    // Either way the hero walks up to what it was set on and strikes it.
    hero.setTarget(root->population().creatures().handle(id));
    ASSERT_TRUE(playUntilBeside());
    EXPECT_FALSE(hero.closingIn());
    frames(90);
    EXPECT_GT(hero.attacksSent(), 0);

    // The monster is carried three tiles further off: only auto-follow goes after it.
    const sim::HeadlessMonsterSnapshot* m = solo->world().monster(id);
    const std::int64_t awayX = m->tileX() + (m->tileX() > solo->hero()->tileX() ? 3 : -3);
    ASSERT_TRUE(solo->world().tryMoveMonsterToTile(id, awayX, m->tileY()));
    // The blows have broken its hold; it is held again where it was carried.
    solo->world().monster(id)->freezeRemainingSeconds = 3600;
    const std::int64_t standX = solo->hero()->tileX();
    frames(60 * 3);
    EXPECT_EQ(distance() == 1, follow);
    EXPECT_EQ(solo->hero()->tileX() == standX, !follow);
    ASSERT_NE(hero.target(), nullptr) << "a target out of reach is still the target";
    // Set on it again, the hero closes in again.
    hero.setTarget(root->population().creatures().handle(id));
    EXPECT_TRUE(playUntilBeside());
    EXPECT_EQ(autoFollow, follow) << "nobody walked by hand";
    // The root reads this round's choice: it goes before the choice does.
    root.reset();
  }
}

// A press of the mouse (or a tap) on a monster is a press to fight it: the
// hero takes it as its target, walks into reach and strikes, from beside it,
// a few tiles off or further than a target is held; the world hears of the
// target. Pressed again, the target is let go.
TEST_F(SoloPlay, APressOnAMonsterTargetsItWalksIntoReachAndStrikes) {
  struct Case {
    const char* what;
    std::int64_t dx;
  };
  const std::vector<Case> cases = {
      {"beside the hero", 1},
      {"three tiles off", 3},
      {"further than a target is held", 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    solo = std::make_shared<SoloWorld>(dataFolder());
    solo->enterStartFloor();
    solo->enter(SoloWorld::kStartFloor, 101, 121);
    makeRoot();
    frames(10);
    Character& hero = root->population().hero();
    ASSERT_EQ(hero.attackKind(), "melee");
    const std::int64_t id = heldMonsterAt(*solo, c.dx);
    ASSERT_NE(id, 0);
    frames(2);
    const sim::HeadlessMonsterSnapshot* m = solo->world().monster(id);
    const auto distance = [&] {
      return sim::tileChebyshev(m->tileX(), m->tileY(), solo->hero()->tileX(), solo->hero()->tileY());
    };
    ASSERT_EQ(distance(), c.dx);
    const std::int64_t hpBefore = m->hp;
    root->tapWorld(engine::Vector2(static_cast<double>(m->tileX()) * 16 + 8, static_cast<double>(m->tileY()) * 16 + 8));
    for (int i = 0; i < 60 * 10 && hero.attacksSent() == 0; ++i) frames(1);
    EXPECT_LE(distance(), 1) << "the hero stands in reach";
    ASSERT_NE(hero.target(), nullptr);
    EXPECT_EQ(hero.target()->netId(), id);
    EXPECT_EQ(solo->hero()->targetEntityId, std::optional<std::int64_t>(id)) << "the world knows the target";
    frames(60);
    EXPECT_GT(hero.attacksSent(), 0) << "the hero strikes";
    EXPECT_LT(m->hp, hpBefore) << "and its blows land";

    // Pressed again, the target is let go, here and in the world.
    root->tapWorld(engine::Vector2(static_cast<double>(m->tileX()) * 16 + 8, static_cast<double>(m->tileY()) * 16 + 8));
    EXPECT_EQ(hero.target(), nullptr);
    EXPECT_FALSE(solo->hero()->targetEntityId.has_value());
    const std::int64_t sent = hero.attacksSent();
    frames(120);
    EXPECT_EQ(hero.attacksSent(), sent) << "no blow after the target was let go";
    root.reset();
  }
}

TEST_F(SoloPlay, WalkingByHandEndsTheWayToTheTargetAndTurnsAutoFollowOff) {
  bool autoFollow = true;
  root =
      std::make_unique<GameWorldRoot>(solo, WorldRootHooks{.autoFollowOnAttack = [&] { return autoFollow; },
                                                           .setAutoFollowOnAttack = [&](bool on) { autoFollow = on; }});
  frames(10);
  Character& hero = root->population().hero();
  // Without a target a walk leaves the choice alone.
  hero.setJoystickDirection(0, 1);
  hero.setJoystickDirection(0, 0);
  EXPECT_TRUE(autoFollow);
  const std::int64_t id = heldMonsterAt(*solo, 4);
  ASSERT_NE(id, 0);
  frames(2);
  hero.setTarget(root->population().creatures().handle(id));
  EXPECT_TRUE(hero.closingIn());
  hero.setJoystickDirection(0, 1);
  hero.setJoystickDirection(0, 0);
  EXPECT_FALSE(hero.closingIn());
  EXPECT_FALSE(autoFollow);
  EXPECT_NE(hero.target(), nullptr) << "the target stays chosen";
  root.reset();
}

// Space reaches as far as a target is kept: eight tiles on the larger axis,
// within the twelve-tile ring it searches. A monster ten tiles off on one
// axis is out of reach; ten tiles as the crow flies along a diagonal is
// seven on each axis, and in.
TEST_F(SoloPlay, SpaceFindsAMonsterUpToEightTilesOnTheLargerAxis) {
  makeRoot();
  WorldPopulation& world = root->population();
  const std::int64_t id = monsterBesideHero();
  ASSERT_NE(id, 0);
  const sim::HeadlessActor* self = solo->hero();
  for (const sim::HeadlessMonsterSnapshot* m : solo->world().monstersOnFloor(self->floorId)) {
    if (m->entityId != id && chebyshevTiles(m->tileX(), m->tileY(), self->tileX(), self->tileY()) <= 16) {
      solo->world().monster(m->entityId)->alive = false;
    }
  }
  frames(30);
  Creature* monster = world.creatures().find(id);
  ASSERT_NE(monster, nullptr);
  Character& h = world.hero();
  const engine::Vector2 hero = h.creature().position();
  struct Case {
    double dx;
    double dy;
    bool found;
  };
  // Open ground on the road, so a miss is the distance's and not a wall's.
  for (const Case c : {Case{2, 0, true}, Case{8, 0, true}, Case{0, -8, true}, Case{7, -7, true}, Case{-8, -8, true},
                       Case{9, 0, false}, Case{10, 0, false}, Case{-10, 2, false}, Case{-3, -9, false}}) {
    ASSERT_TRUE(solo->world().canWalkTile(self->floorId, self->tileX() + static_cast<std::int64_t>(c.dx),
                                          self->tileY() + static_cast<std::int64_t>(c.dy), sim::WalkQuery{}))
        << c.dx << ", " << c.dy;
    monster->snapTo(engine::Vector2(hero.x + c.dx * kTileSize, hero.y + c.dy * kTileSize));
    EXPECT_EQ(h.cycleTarget(), c.found) << c.dx << ", " << c.dy;
    EXPECT_EQ(h.targetHandle().get() == monster, c.found) << c.dx << ", " << c.dy;
  }
}

TEST_F(SoloPlay, AMonsterTargetIsKeptUpToEightTilesAndLetGoPastThem) {
  makeRoot();
  WorldPopulation& world = root->population();
  const std::int64_t id = monsterBesideHero();
  ASSERT_NE(id, 0);
  frames(2);
  Creature* monster = world.creatures().find(id);
  ASSERT_NE(monster, nullptr);
  const engine::Vector2 hero = world.hero().creature().position();
  struct Case {
    double tiles;
    bool kept;
  };
  for (const Case c : {Case{1, true}, Case{8, true}, Case{8.1, false}, Case{14, false}}) {
    monster->snapTo(engine::Vector2(hero.x + c.tiles * kTileSize, hero.y));
    EXPECT_EQ(world.hero().retainsTarget(*monster), c.kept) << c.tiles << " tiles";
  }
  // Like every combat range the distance is the larger axis: a diagonal of
  // eight tiles is eight tiles, one a tenth further is out.
  struct Diagonal {
    double dx;
    double dy;
    bool kept;
  };
  for (const Diagonal d :
       {Diagonal{6, 6, true}, Diagonal{8, 8, true}, Diagonal{8.1, 3, false}, Diagonal{2, -8.1, false}}) {
    monster->snapTo(engine::Vector2(hero.x + d.dx * kTileSize, hero.y + d.dy * kTileSize));
    EXPECT_EQ(world.hero().retainsTarget(*monster), d.kept) << d.dx << ", " << d.dy;
  }
}

TEST_F(SoloPlay, ATargetOnAnotherFloorOrFallenIsLetGoAtAnyDistance) {
  makeRoot();
  WorldPopulation& world = root->population();
  const engine::Vector2 hero = world.hero().creature().position();
  const std::int64_t floor = root->floorId();
  struct Case {
    const char* what;
    std::int64_t floorId;
    std::int64_t hp;
    bool alive;
    bool kept;
  };
  for (const Case c :
       {Case{"beside, same floor", floor, 10, true, true}, Case{"beside, another floor", floor + 1, 10, true, false},
        Case{"beside, out of health", floor, 0, true, false}, Case{"beside, dead", floor, 10, false, false}}) {
    Creature other(CreatureSnapshot{.netId = 987654,
                                    .kind = CreatureKind::monster,
                                    .name = "Bog lurker",
                                    .floorId = c.floorId,
                                    .x = hero.x + kTileSize,
                                    .y = hero.y,
                                    .hp = c.hp,
                                    .maxHp = 10,
                                    .alive = c.alive});
    EXPECT_EQ(world.hero().retainsTarget(other), c.kept) << c.what;
  }
}

TEST_F(SoloPlay, ATargetTheHeroLetsGoIsClearedInTheWorldToo) {
  makeRoot();
  WorldPopulation& world = root->population();
  const std::int64_t id = monsterBesideHero();
  ASSERT_NE(id, 0);
  frames(2);
  ASSERT_EQ(root->onKeyEvent(press(engine::LogicalKey::space), {}), engine::KeyEventResult::handled);
  ASSERT_NE(world.hero().target(), nullptr);
  ASSERT_TRUE(solo->hero()->targetEntityId.has_value());
  // The world carries the monster far off; the client follows its word.
  const sim::HeadlessActor* a = solo->hero();
  bool moved = false;
  for (std::int64_t dx = 12; dx <= 30 && !moved; ++dx) {
    for (std::int64_t dy = -4; dy <= 4 && !moved; ++dy) {
      moved = solo->world().tryMoveMonsterToTile(id, a->tileX() + dx, a->tileY() + dy) ||
              solo->world().tryMoveMonsterToTile(id, a->tileX() - dx, a->tileY() + dy);
    }
  }
  ASSERT_TRUE(moved) << "no free tile far from the hero";
  frames(10);
  EXPECT_EQ(world.hero().target(), nullptr);
  EXPECT_FALSE(solo->hero()->targetEntityId.has_value());
}

// Two one-handed melee weapons of the content pack, lowest ids first.
std::vector<std::int64_t> twoOneHandedBlades() {
  std::vector<std::int64_t> ids;
  for (const auto& [id, entry] : sim::ItemBalanceData::byId()) {
    if (sim::dualWieldHandEligible(id)) ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  if (ids.size() > 2) ids.resize(2);
  return ids;
}

class DualWield : public SoloPlay {
 protected:
  // The hero holds a blade in each hand beside a monster that outlasts the
  // fight, and targets it; the damage the world deals it is counted.
  void SetUp() override {
    SoloPlay::SetUp();
    makeRoot();
    frames(10);
    const std::vector<std::int64_t> blades = twoOneHandedBlades();
    ASSERT_EQ(blades.size(), 2u) << "the pack has no two one-handed melee weapons";
    sim::HeadlessActor* hero = solo->world().actorState(solo->hero()->id);
    hero->equipment.erase(kMainHandSlot);
    hero->equipment.erase(kSecondHandSlot);
    hero->equipment[kMainHandSlot] = sim::HeadlessInventoryEntry{.itemInstanceId = "left", .itemClassId = blades[0]};
    hero->equipment[kSecondHandSlot] = sim::HeadlessInventoryEntry{.itemInstanceId = "right", .itemClassId = blades[1]};
    id = monsterBesideHero();
    ASSERT_NE(id, 0);
    sim::HeadlessMonsterSnapshot* m = solo->world().monster(id);
    m->hp = m->maxHp = 1'000'000;
    root->bridge().on<sim::EntityDamagedEvent>(
        [this](const sim::EntityDamagedEvent& e) { damaged += e.entityId == id; });
    frames(2);
    hero_ = &root->population().hero();
    hero_->setTarget(root->population().creatures().handle(id));
  }

  // Frames until the hero has asked for `n` attacks; the frame of each.
  std::vector<int> framesOfAttacks(std::int64_t n, int limit) {
    std::vector<int> at;
    for (int frame = 0; frame < limit && hero_->attacksSent() < n; ++frame) {
      const std::int64_t before = hero_->attacksSent();
      frames(1);
      if (hero_->attacksSent() > before) at.push_back(frame);
    }
    return at;
  }

  std::int64_t id = 0;
  int damaged = 0;
  Character* hero_ = nullptr;
};

TEST_F(DualWield, EachHandStrikesItsOwnBurstTheSecondAMomentAfterTheFirst) {
  const std::vector<int> at = framesOfAttacks(2, 120);
  ASSERT_EQ(at.size(), 2u);
  ASSERT_GE(hero_->sentAttackKinds().size(), 2u);
  EXPECT_EQ(hero_->sentAttackKinds()[0], "melee_left");
  EXPECT_EQ(hero_->sentAttackKinds()[1], "melee_right");
  // 0.2 s at 60 frames a second, give or take a frame of rounding.
  EXPECT_NEAR(at[1] - at[0], 12, 1);
  EXPECT_EQ(damaged, 2) << "the world let only one hand strike";
  // The next pair waits for the swing interval, and starts with the first hand again.
  const std::vector<int> next = framesOfAttacks(3, 240);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(hero_->sentAttackKinds()[2], "melee_left");
  EXPECT_EQ(damaged, 3);
}

TEST_F(DualWield, ASecondBurstWhoseTargetLeftStrikesNothing) {
  ASSERT_EQ(framesOfAttacks(1, 120).size(), 1u);
  ASSERT_TRUE(hero_->secondBurstPending());
  // The world drops the monster between the two bursts.
  solo->world().unregisterMonster(id);
  frames(30);
  EXPECT_FALSE(hero_->secondBurstPending());
  EXPECT_EQ(hero_->attacksSent(), 1);
  EXPECT_EQ(hero_->sentAttackKinds().back(), "melee_left");
}

TEST_F(DualWield, OneBladeAndAnEmptyHandStrikeOnePlainSwing) {
  solo->world().actorState(solo->hero()->id)->equipment.erase(kSecondHandSlot);
  ASSERT_EQ(framesOfAttacks(1, 120).size(), 1u);
  EXPECT_EQ(hero_->sentAttackKinds().back(), "melee");
  EXPECT_FALSE(hero_->secondBurstPending());
}

TEST_F(SoloPlay, AMonstersHealIsShownHeldToItsMaximumAndNeverAsALoss) {
  makeRoot();
  const std::int64_t id = monsterBesideHero();
  ASSERT_NE(id, 0);
  frames(2);
  Creature* c = root->population().creatures().find(id);
  ASSERT_NE(c, nullptr);
  c->setVitals(10, 40);
  struct Case {
    const char* name;
    std::int64_t hp, maxHp;
    std::int64_t shownHp, shownMax;
    std::optional<std::int64_t> floated;
  };
  const Case cases[] = {
      {"a plain heal", 25, 40, 25, 40, 15},
      {"past the maximum", 90, 40, 40, 40, 15},
      {"a fall is no heal", 5, 40, 5, 40, std::nullopt},
      {"no maximum", 7, 0, 1, 1, std::nullopt},
      {"below zero", -3, 40, 0, 40, std::nullopt},
  };
  for (const Case& k : cases) {
    c->numbers().clear();
    root->bridge().applyEvents({sim::MonsterHealedEvent{.entityId = id, .hp = k.hp, .maxHp = k.maxHp}});
    EXPECT_EQ(c->hp(), k.shownHp) << k.name;
    EXPECT_EQ(c->maxHp(), k.shownMax) << k.name;
    const std::deque<DamageAnimation>& shown = c->numbers().numbers();
    if (k.floated) {
      ASSERT_EQ(shown.size(), 1u) << k.name;
      EXPECT_EQ(shown.back().value, *k.floated) << k.name;
      EXPECT_TRUE(shown.back().isHeal()) << k.name;
      EXPECT_EQ(shown.back().text(), "+" + std::to_string(*k.floated)) << k.name;
    } else {
      EXPECT_TRUE(shown.empty()) << k.name;
    }
  }
}

TEST_F(SoloPlay, TheHerosHealIsHeldToItsMaximumBeforeItIsShown) {
  makeRoot();
  frames(2);
  Creature& hero = root->population().hero().creature();
  hero.setVitals(10, 50);
  hero.numbers().clear();
  root->bridge().applyEvents({sim::ActorHealedEvent{.actorId = kLocalActorId, .hp = 900, .maxHp = 50}});
  EXPECT_EQ(hero.hp(), 50);
  EXPECT_EQ(hero.maxHp(), 50);
  ASSERT_EQ(hero.numbers().numbers().size(), 1u);
  EXPECT_EQ(hero.numbers().numbers().back().value, 40);
  hero.numbers().clear();
  root->bridge().applyEvents({sim::ActorHealedEvent{.actorId = kLocalActorId, .hp = 5, .maxHp = 0}});
  EXPECT_EQ(hero.maxHp(), 1);
  EXPECT_EQ(hero.hp(), 1);
  EXPECT_TRUE(hero.numbers().empty());
}

TEST_F(SoloPlay, ATappedSignIsReadFromBesideItAtOnceOrAfterWalkingToItsFront) {
  makeRoot();
  frames(10);
  const std::int64_t floor = root->floorId();
  const std::int64_t hx = solo->hero()->tileX();
  const std::int64_t hy = solo->hero()->tileY();
  const auto open = [&](std::int64_t x, std::int64_t y) {
    return solo->world().canWalkTile(floor, x, y, {.exceptActorId = kLocalActorId});
  };
  // A sign beside the hero, and one a few tiles off whose front (south) is open ground.
  std::optional<sim::TileXY> far;
  for (const auto& [dx, dy] : {std::pair{3, -1}, {-3, -1}, {3, 0}, {-3, 0}, {0, -3}, {2, -3}}) {
    if (open(hx + dx, hy + dy + 1)) {
      far = sim::TileXY{hx + dx, hy + dy};
      break;
    }
  }
  ASSERT_TRUE(far);
  solo->world().setSigns(floor, {sim::MapSign{.x = hx + 1, .y = hy, .message = "Mind the road"},
                                 sim::MapSign{.x = far->x, .y = far->y, .message = "Harbour ahead"}});
  const auto tap = [&](std::int64_t x, std::int64_t y) {
    root->tapWorld(engine::Vector2(static_cast<double>(x) * 16 + 8, static_cast<double>(y) * 16 + 8));
  };
  Character& hero = root->population().hero();
  // A sign's words stand on the information card.
  InfoPopupState& card = root->hudState().popup;
  const auto shown = [&] { return card.text().value_or(""); };

  tap(hx + 1, hy);
  EXPECT_EQ(shown(), "Mind the road") << "read at once from beside it";
  EXPECT_FALSE(hero.signReadPending());

  card.update(60);
  ASSERT_EQ(shown(), "");
  tap(far->x, far->y);
  EXPECT_TRUE(hero.signReadPending());
  EXPECT_EQ(shown(), "") << "not read from afar";
  for (int i = 0; i < 60 * 10 && hero.signReadPending(); ++i) frames(1);
  EXPECT_FALSE(hero.signReadPending());
  EXPECT_EQ(solo->hero()->tileX(), far->x);
  EXPECT_EQ(solo->hero()->tileY(), far->y + 1);
  EXPECT_EQ(shown(), "Harbour ahead");

  // A tap elsewhere before the hero arrives drops the read.
  card.update(60);
  tap(hx + 1, hy);
  ASSERT_TRUE(hero.signReadPending());
  tap(far->x, far->y + 1);
  EXPECT_FALSE(hero.signReadPending());
  frames(120);
  EXPECT_EQ(shown(), "") << "the dropped read never came";
  for (const std::string& m : messages) EXPECT_EQ(m.find("Mind the road"), std::string::npos) << "not on the message line";
}

TEST_F(SoloPlay, GainedExperienceAndALevelShowOverTheHero) {
  makeRoot();
  WorldPopulation& world = root->population();
  // The world has counted 20 experience, the threshold of level 2, of which 12 were just gained.
  solo->world().actorState(kLocalActorId)->experience = 20;
  root->bridge().applyEvents({sim::ExperienceGrantedEvent{kLocalActorId, 12, 12}});
  const HeroFloatingTexts& shown = world.hero().creature().heroTexts();
  EXPECT_EQ(shown.texts(), (std::vector<std::string>{"+12 XP", "Level Up!"}));
  // Another actor's experience shows nothing over the hero.
  root->bridge().applyEvents({sim::ExperienceGrantedEvent{"someone", 5, 5}});
  EXPECT_EQ(shown.texts().size(), 2u);
  EXPECT_TRUE(world.hero().creature().numbers().empty()) << "gains are not damage numbers";
}

TEST_F(SoloPlay, PickupsFloatCoinsByTheirCountInTheirMetalsColourAndJewelsDeepenWithTheStack) {
  makeRoot();
  struct Text {
    std::string text;
    std::uint32_t argb = 0;
  };
  struct Case {
    const char* name;
    sim::LootGrantedEvent grant;
    std::optional<Text> expected;
  };
  const Case cases[] = {
      {"a gold pile",
       {.itemClassId = 2151, .gold = 40, .currencyItemClassId = 2151, .currencyAmount = 40},
       Text{"+40", Character::kGoldArgb}},
      {"platinum: the coins, not their worth",
       {.itemClassId = 2153, .gold = 300, .currencyItemClassId = 2155, .currencyAmount = 3},
       Text{"+3", Character::kPlatinumArgb}},
      {"crystal",
       {.itemClassId = 2159, .gold = 20000, .currencyItemClassId = 2159, .currencyAmount = 2},
       Text{"+2", Character::kCrystalArgb}},
      {"gold with no coin named", {.gold = 25}, Text{"+25", Character::kGoldArgb}},
      {"a coin class counted by the grant's count",
       {.itemClassId = 2154, .count = 4},
       Text{"+4", Character::kPlatinumArgb}},
      {"one violet jewel", {.itemClassId = 8504, .count = 1}, Text{"+1", 0xFFC8A0FF}},
      {"five violet jewels", {.itemClassId = 8504, .count = 5}, Text{"+5", 0xFFA064E4}},
      {"a stack of rose jewels past nine", {.itemClassId = 8505, .count = 40}, Text{"+40", 0xFFFF50A0}},
      {"no jewels", {.itemClassId = 8505, .count = 0}, std::nullopt},
      {"a potion shows nothing", {.itemClassId = 288, .count = 3}, std::nullopt},
      {"an empty purse change", {.currencyItemClassId = 2151}, std::nullopt},
  };
  const HeroFloatingTexts& shown = root->population().hero().creature().heroTexts();
  for (Case c : cases) {
    c.grant.actorId = kLocalActorId;
    const std::size_t before = shown.currency().size();
    root->bridge().applyEvents({c.grant});
    if (!c.expected) {
      EXPECT_EQ(shown.currency().size(), before) << c.name;
      continue;
    }
    ASSERT_EQ(shown.currency().size(), before + 1) << c.name;
    EXPECT_EQ(shown.currency().back().text(), c.expected->text) << c.name;
    EXPECT_EQ(shown.currency().back().colors.fill.argb(), c.expected->argb) << c.name;
  }
  // Another player's pickup floats nothing over this hero.
  const std::size_t before = shown.currency().size();
  root->bridge().applyEvents({sim::LootGrantedEvent{.actorId = "someone", .itemClassId = 2151, .gold = 40,
                                                    .currencyItemClassId = 2151, .currencyAmount = 40}});
  EXPECT_EQ(shown.currency().size(), before);
}

TEST_F(SoloPlay, APickedUpPileShowsItsCoinsOverTheHero) {
  makeRoot();
  WorldPopulation& world = root->population();
  root->bridge().applyEvents({sim::LootGrantedEvent{
      .actorId = kLocalActorId, .itemClassId = 2155, .gold = 700, .currencyItemClassId = 2155, .currencyAmount = 7}});
  ASSERT_EQ(world.hero().creature().heroTexts().currency().size(), 1u);
  const GoldGainAnimation& shown = world.hero().creature().heroTexts().currency().front();
  EXPECT_EQ(shown.text(), "+7");
  EXPECT_EQ(shown.colors.fill.argb(), Character::kPlatinumArgb);
  EXPECT_EQ(shown.colors, CurrencyPickupHudColors::forMetal(sim::CurrencyMetal::platinum));
}

TEST_F(SoloPlay, SpellsALevelOpensGoOntoTheFirstEmptyHotbarSlotsEarliestFirst) {
  makeRoot();
  frames(2);
  sim::HeadlessActor* hero = solo->world().actorState(kLocalActorId);
  ASSERT_NE(hero, nullptr);
  // A class opens spells of its own on the way up.
  hero->hunterClassId = std::string(sim::hunterClassId(sim::HunterClass::fireMage));
  const std::int64_t before = hero->level();
  std::int64_t gained = 0;
  std::vector<std::int64_t> opened;
  for (std::int64_t xp = 1; opened.size() < 2 && xp < 100'000'000; xp *= 2) {
    opened =
        spellsUnlockedBetween(hero->hunterClassId, before, sim::characterLevelFromExperience(hero->experience + xp));
    gained = xp;
  }
  ASSERT_GE(opened.size(), 2u) << "a gain that opens two spells";
  for (std::size_t i = 1; i < opened.size(); ++i) {
    EXPECT_LE(sim::SpellUnlocks::unlockLevelFor(opened[i - 1]), sim::SpellUnlocks::unlockLevelFor(opened[i]));
  }
  struct Case {
    const char* name;
    sim::HotbarSlots bar;
  };
  sim::HotbarSlots full(sim::HotbarAuthority::kSlotCount, std::optional<std::int64_t>(9001));
  sim::HotbarSlots holdsSecond(sim::HotbarAuthority::kSlotCount);
  holdsSecond[0] = 9001;
  holdsSecond[5] = opened[1];
  const Case cases[] = {
      {"an empty bar but its first slot", sim::HotbarAuthority::defaultSlots()},
      {"the second spell already bound", holdsSecond},
      {"a full bar", full},
  };
  const std::int64_t startExperience = hero->experience;
  for (const Case& c : cases) {
    hero->hotbarItemIds = c.bar;
    hero->experience = startExperience + gained;
    root->bridge().applyEvents({sim::ExperienceGrantedEvent{kLocalActorId, gained, gained}});
    frames(1);
    sim::HotbarSlots want = c.bar;
    for (const std::int64_t id : opened) {
      if (std::find(want.begin(), want.end(), std::optional<std::int64_t>(id)) != want.end()) continue;
      const auto empty = std::find(want.begin(), want.end(), std::nullopt);
      if (empty != want.end()) *empty = id;
    }
    EXPECT_EQ(hero->hotbarItemIds, want) << c.name;
    const auto bound = [&](std::int64_t id) {
      return std::count(hero->hotbarItemIds.begin(), hero->hotbarItemIds.end(), std::optional<std::int64_t>(id));
    };
    if (c.bar != full) {
      for (const std::int64_t id : opened) EXPECT_EQ(bound(id), 1) << c.name << " " << id;
    }
    hero->experience = startExperience;
  }
}

TEST_F(SoloPlay, TheWorldsOverhealShieldOnTheHeroShowsOverItsHealthBar) {
  makeRoot();
  sim::HeadlessActor* hero = solo->world().actorState(kLocalActorId);
  ASSERT_NE(hero, nullptr);
  hero->overhealShield = std::max<std::int64_t>(1, hero->maxHp / 2);
  frames(1);
  const Creature& body = root->population().hero().creature();
  EXPECT_EQ(body.overhealShield(), hero->overhealShield);
  engine::RecordingCanvas canvas;
  CreatureHudOverlay::renderHealthBar(canvas, body);
  const auto fills = std::count_if(canvas.commands().begin(), canvas.commands().end(), [](const auto& c) {
    return c.op == engine::RecordingCanvas::Op::drawRect &&
           c.paint.color.toArgb32() == OverheadOverhealShieldBar::kFillArgb;
  });
  EXPECT_EQ(fills, 1);
  // The shield spent, the bar goes.
  hero->overhealShield = 0;
  frames(1);
  EXPECT_EQ(body.overhealShield(), 0);
}

TEST_F(SoloPlay, NpcsStandInTheCityAndSpeakWhenTheHeroIsNear) {
  solo->enter(100, 112, 77);
  makeRoot();
  frames(2);
  WorldPopulation& world = root->population();
  const Creature* ulf = nullptr;
  for (const auto& c : world.creatures().creatures()) {
    if (c->kind() == CreatureKind::npc && c->npcId() == "ulf") ulf = c.get();
  }
  ASSERT_NE(ulf, nullptr);
  EXPECT_EQ(ulf->name(), "Ulf");
  EXPECT_EQ(ulf->tileX(), 112);
  EXPECT_EQ(ulf->tileY(), 75);
  EXPECT_EQ(root->onKeyEvent(press(engine::LogicalKey::keyE), {}), engine::KeyEventResult::handled);
  ASSERT_TRUE(ulf->speech().has_value());
  EXPECT_EQ(ulf->speech()->text, "Draughts, arrows, honest steel. What will it be?");
  // The speech ends after its seconds.
  frames(60 * 5);
  EXPECT_FALSE(ulf->speech().has_value());
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
