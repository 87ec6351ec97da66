// The client's items: the kind the factory builds for each catalog record,
// coin piles and their animation, the wand's ground light, and the items the
// ground loot projection shows, over the real content pack and world root.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/creatures/world_population.h"
#include "components/game/items/ground_loot_projection.h"
#include "components/game/items/item.h"
#include "components/game/items/wand_infusion.h"
#include "components/game/lighting/atmosphere_layers.h"
#include "components/game/lighting/darkness_compositor.h"
#include "components/game/world/world_root.h"
#include "engine/game/quarry.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/qt_engine_services.h"
#include "engine/text/text_paint.h"
#include "imports/item_catalog.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/shared_payloads.h"
#include "sim/world/headless_actor.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

// The content pack's catalogs, loaded once by a world.
class ItemFactoryTest : public ::testing::Test {
 protected:
  // Runs once for the suite, and in this order: the engine services come first, then a world that
  // loads the catalogs, then the extra records that are added to them.
  static void SetUpTestSuite() {
    engine::installQtEngineServices(dataFolder());
    // A world loads the pack's catalogs, which stay loaded after it.
    const SoloWorld loads(dataFolder());
    // Kinds the pack has no record of yet, under ids it does not use.
    sim::ItemImport::ingestDocument(R"({"items": [
      {"id": 990101, "name": "Twin Jewel", "kind": "scroll", "godEnhance": true, "blessedEnhance": true,
       "stackSize": 50},
      {"id": 990102, "name": "Blessed Gem", "kind": "scroll", "blessedEnhance": true, "stackSize": 50},
      {"id": 990103, "name": "Plain Map", "kind": "scroll", "stackSize": 10},
      {"id": 990104, "name": "Plain Rune", "kind": "rune"}]})",
                                    "test-items.json", false);
  }
  // The program's later tests lay text out with no Qt application, which
  // the Qt text layout needs.
  static void TearDownTestSuite() {
    engine::Quarry::install({.textLayout = std::make_shared<engine::BasicTextLayoutEngine>()});
  }
  // The first catalog record the test wants.
  template <class Pred>
  [[nodiscard]] static const sim::ItemData* find(Pred pred) {
    // Gives the first match in the catalog's own order, or null if no record fits, so callers
    // check the result before they use it. It points at the record in place and owns nothing.
    for (const auto& [id, item] : sim::ItemImport::importedItems()) {
      if (pred(item)) return &item;
    }
    return nullptr;
  }
};

TEST_F(ItemFactoryTest, CoinClassIdsMakePilesOfTheirMetalUnderTheCanonicalId) {
  struct Case {
    std::int64_t classId;
    CoinMetal metal;
    std::int64_t canonical;
  };
  // Each metal is tried at a low and a high id, and both give the high one as the canonical id:
  // 2148 and 2151 are both gold under 2151. The neighbours 2151 and 2152 show where gold ends and
  // platinum begins.
  for (const Case& c : {Case{2148, CoinMetal::gold, 2151}, Case{2151, CoinMetal::gold, 2151},
                        Case{2152, CoinMetal::platinum, 2155}, Case{2155, CoinMetal::platinum, 2155},
                        Case{2156, CoinMetal::crystal, 2159}, Case{2159, CoinMetal::crystal, 2159}}) {
    // The count of 4 becomes the pile's amount, while its stack count stays 1. Code that adds up
    // coins must read amount.
    const auto item = ItemFactory::create(c.classId, true, {.count = 4});
    ASSERT_EQ(item->kind(), ClientItemKind::goldPile) << c.classId;
    const auto& pile = static_cast<const GoldPile&>(*item);
    EXPECT_EQ(pile.metal, c.metal) << c.classId;
    EXPECT_EQ(pile.classID(), c.canonical) << c.classId;
    EXPECT_EQ(pile.amount, 4);
    EXPECT_EQ(pile.stackCount(), 1) << "the amount is carried apart from the stack";
  }
  // 2147 and 2160 lie just outside the coin ids on either side.
  for (const std::int64_t id : {2147, 2160, 0}) {
    EXPECT_FALSE(GoldPile::isCurrencyClassId(id)) << id;
    // The metal lookup answers gold even for an id that is no coin, so its answer cannot tell
    // whether something is currency; isCurrencyClassId has to be asked for that.
    EXPECT_EQ(GoldPile::metalForClassId(id), CoinMetal::gold) << id;
    EXPECT_NE(ItemFactory::create(id, true)->kind(), ClientItemKind::goldPile) << id;
  }
}

TEST_F(ItemFactoryTest, APilesMetalIsItsClassesAndItsValueIsInGold) {
  // With no class given, the metal picks the canonical id. A platinum coin is worth 100 gold, so 7
  // of them make 700.
  const auto platinum = ItemFactory::createCurrencyPile(7, CoinMetal::platinum, {});
  EXPECT_EQ(platinum->classID(), 2155);
  EXPECT_EQ(platinum->goldValue(), 700);
  // Class 2157 overrules the platinum that was asked for, and 3 crystal coins at 10000 each make
  // 30000. The id is kept as given here, not turned into 2159 as ItemFactory::create does with the
  // ids tested above.
  const auto crystal = ItemFactory::createCurrencyPile(3, CoinMetal::platinum, {}, 2157);
  EXPECT_EQ(crystal->metal, CoinMetal::crystal) << "the class decides the metal";
  EXPECT_EQ(crystal->classID(), 2157);
  EXPECT_EQ(crystal->goldValue(), 30000);
  EXPECT_EQ(ItemFactory::createCurrencyPile(5, CoinMetal::gold, {})->goldValue(), 5);
  // A class that is no coin also overrules the metal asked for: 42 gives gold, not crystal.
  EXPECT_EQ(ItemFactory::createCurrencyPile(5, CoinMetal::crystal, {}, 42)->metal, CoinMetal::gold);
  // Multiplying this amount by 10000 would overflow, so the value is held at the largest 64-bit
  // number.
  EXPECT_EQ(ItemFactory::createCurrencyPile(INT64_MAX, CoinMetal::crystal, {})->goldValue(), INT64_MAX);
  EXPECT_EQ(crystal->toString(), "GoldPile{metal: CurrencyMetal.crystal, amount: 3, goldValue: 30000}");
}

TEST_F(ItemFactoryTest, APileLoopsItsStripOnlyAsItIsDrawn) {
  auto pile = ItemFactory::createCurrencyPile(1, CoinMetal::gold, {});
  EXPECT_EQ(pile->frame(), 0);
  // The steps add up: a total of 0.13 shows frame 1, 0.63 shows frame 5, and 0.76 is past the end
  // of the strip and shows frame 0 again.
  pile->advanceGroundAnimation(0.13);
  EXPECT_EQ(pile->frame(), 1);
  pile->advanceGroundAnimation(0.5);
  EXPECT_EQ(pile->frame(), 5);
  pile->advanceGroundAnimation(0.13);
  EXPECT_EQ(pile->frame(), 0) << "the strip loops";
  // A negative step and a NaN both leave the pile on frame 0. A NaN let into a running total would
  // stay there and spoil each later step.
  pile->advanceGroundAnimation(-1);
  pile->advanceGroundAnimation(std::nan(""));
  EXPECT_EQ(pile->frame(), 0);
  EXPECT_EQ(GoldPile::animationPath(CoinMetal::platinum), "animations/currency/platinum.png");
}

TEST_F(ItemFactoryTest, AWeaponTakesItsRecordsValuesAndAPhysicalElementGivesWayToTheRecords) {
  // The pack's wands carry no element of their own: an instance is infused.
  const sim::ItemData* wand = find(
      [](const sim::ItemData& d) { return d.kind == sim::ItemKind::weapon && d.manaPerShot > 0 && !d.attackElement; });
  ASSERT_NE(wand, nullptr) << "the pack has a wand";
  // Physical is treated as if no element had been given, so the record is asked instead; as this
  // wand's record has none, the weapon ends up without an element.
  const auto plain = ItemFactory::create(wand->id, true, {.attackElement = DamageElement::physical});
  ASSERT_EQ(plain->kind(), ClientItemKind::weapon);
  const auto& p = static_cast<const Weapon&>(*plain);
  EXPECT_FALSE(p.attackElement) << "a physical element gives way to the record's, which has none";
  EXPECT_EQ(p.damage, wand->damage);
  EXPECT_EQ(p.manaPerShot, wand->manaPerShot);
  EXPECT_EQ(p.name, wand->name);
  ASSERT_TRUE(p.light);
  EXPECT_DOUBLE_EQ(p.light->radius, Weapon::kDefaultLightRadius) << "no element, the faint default light";
  // The same record with a real element: only the option differs from the plain wand above, so the
  // change of light comes from the infusion.
  const auto fire = ItemFactory::create(wand->id, true, {.attackElement = DamageElement::fire});
  const auto& w = static_cast<const Weapon&>(*fire);
  EXPECT_EQ(w.attackElement, DamageElement::fire) << "a real element is kept";
  EXPECT_TRUE(w.isDistance());
  // An infused wand glows in its element's colour, half strong.
  ASSERT_TRUE(w.light);
  EXPECT_DOUBLE_EQ(w.light->radius, Weapon::kWandLightRadius);
  EXPECT_EQ(w.light->baseColor, WandInfusion::glowColor(DamageElement::fire, 0.5));
  EXPECT_TRUE(w.light->hue);

  // Picks a weapon that needs neither mana nor ammunition and reaches one tile at most, so that
  // isDistance has to be false for it.
  const sim::ItemData* sword = find([](const sim::ItemData& d) {
    return d.kind == sim::ItemKind::weapon && d.manaPerShot == 0 && !d.usesAmmo && d.range <= 1;
  });
  ASSERT_NE(sword, nullptr);
  // Enhancement is clamped at both ends: 25 becomes 20 here, and -3 becomes 0 further down.
  const auto blade = ItemFactory::create(sword->id, true, {.enhanceLevel = 25});
  const auto& b = static_cast<const Weapon&>(*blade);
  EXPECT_EQ(b.enhanceLevel, 20) << "enhancement is held to 20";
  EXPECT_FALSE(b.isDistance());
  ASSERT_TRUE(b.light);
  EXPECT_DOUBLE_EQ(b.light->radius, Weapon::kDefaultLightRadius);
  // The blade has the same faint radius as the wand without an element, so a light on a weapon
  // does not by itself mean that it is infused.
  EXPECT_EQ(b.light->baseColor, Weapon::kDefaultLightArgb);
  EXPECT_EQ(static_cast<const Weapon&>(*ItemFactory::create(sword->id, true, {.enhanceLevel = -3})).enhanceLevel, 0);
}

TEST_F(ItemFactoryTest, EachRecordKindBuildsItsItemKind) {
  struct Case {
    const char* what;
    std::function<bool(const sim::ItemData&)> record;
    ClientItemKind kind;
  };
  const Case cases[] = {
      {"a potion", [](const sim::ItemData& d) { return d.kind == sim::ItemKind::healing; }, ClientItemKind::healing},
      {"ammunition", [](const sim::ItemData& d) { return d.kind == sim::ItemKind::ammo; }, ClientItemKind::ammunition},
      {"a rune", [](const sim::ItemData& d) { return d.id == 990104; }, ClientItemKind::elementalRune},
      // Both flags: the god jewel's is read first.
      {"a god jewel", [](const sim::ItemData& d) { return d.id == 990101; }, ClientItemKind::jewelOfGod},
      {"a blessed gem", [](const sim::ItemData& d) { return d.id == 990102; }, ClientItemKind::blessedGem},
      {"a dungeon scroll", [](const sim::ItemData& d) { return d.id == 990103; }, ClientItemKind::dungeonScroll},
      {"a weapon", [](const sim::ItemData& d) { return d.kind == sim::ItemKind::weapon; }, ClientItemKind::weapon},
  };
  // Each record is looked up by its predicate, built off the ground and compared with the kind
  // expected of it.
  for (const Case& c : cases) {
    const sim::ItemData* d = find(c.record);
    // A missing record counts as a failure but does not end the test, so the remaining kinds are
    // still checked.
    if (d == nullptr) {
      ADD_FAILURE() << "the pack has no " << c.what;
      continue;
    }
    const auto item = ItemFactory::create(d->id, false);
    EXPECT_EQ(item->kind(), c.kind) << c.what << " " << d->id;
    EXPECT_EQ(item->name, d->name) << c.what;
    EXPECT_FALSE(item->onTheGround);
  }
  // No failure is needed here when the pack has no potion, as the first row of the table has
  // already reported it.
  if (const sim::ItemData* potion = find([](const sim::ItemData& d) { return d.kind == sim::ItemKind::healing; })) {
    // A count that is given wins over the record's stack size; the scroll below, created without
    // one, gets its record's 10.
    const auto item = ItemFactory::create(potion->id, true, {.count = 3});
    EXPECT_EQ(item->stackCount(), 3);
    EXPECT_EQ(item->toString(), "HealingItem(" + potion->name + " hp+" + std::to_string(potion->healHp) + " mana+" +
                                    std::to_string(potion->healMana) + " x3 id=" + std::to_string(potion->id) + ")");
  }
  EXPECT_EQ(static_cast<const ElementalRune&>(*ItemFactory::create(990104, true)).element, DamageElement::lightning)
      << "a rune without an element is lightning";
  const auto map = ItemFactory::create(990103, true);
  // The test record names no instance, so the scroll leads to this default one.
  EXPECT_EQ(static_cast<const DungeonScroll&>(*map).instanceId, "cave_depths");
  EXPECT_EQ(map->stackCount(), 10) << "a stack of the record's size";
  EXPECT_EQ(ItemFactory::create(990101, true, {.count = 2})->toString(), "JewelOfGod(Twin Jewel x2 id=990101)");
  // A class the catalog does not know is still an item.
  const auto unknown = ItemFactory::create(999999, true);
  // An unknown class becomes a plain item named after its id, with a stack of 1, so callers get an
  // item back rather than null.
  EXPECT_EQ(unknown->kind(), ClientItemKind::plain);
  EXPECT_EQ(unknown->name, "Item 999999");
  EXPECT_EQ(unknown->stackCount(), 1);
  // A crafted look of 0 shows the class's own art.
  unknown->craftLook = 0;
  EXPECT_EQ(unknown->artClassId(), 999999);
  // Any look other than 0 takes the place of the class id when the art is chosen; the class itself
  // is not what artClassId returns then.
  unknown->craftLook = 288;
  EXPECT_EQ(unknown->artClassId(), 288);
}

TEST_F(ItemFactoryTest, TheProjectionShowsEachEntryAsItsItemWithWhatTheWorldToldOfIt) {
  GroundLootProjection loot;
  const sim::ItemData* wand =
      find([](const sim::ItemData& d) { return d.kind == sim::ItemKind::weapon && d.manaPerShot > 0; });
  ASSERT_NE(wand, nullptr);
  sim::GroundLootSpawnedEvent e;
  e.lootKey = "l1";
  e.floorId = 3;
  e.tileX = 4;
  e.tileY = 5;
  e.itemClassId = wand->id;
  // The event carries the element as text, and the projection turns it into the DamageElement that
  // the weapon holds.
  e.attackElement = "ice";
  e.enhanceLevel = 7;
  e.itemInstanceId = "itm_0123456789abcdef0123456789abcdef";
  loot.spawn(e);
  const GroundItemView* view = loot.byKey("l1");
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->item);
  ASSERT_EQ(view->item->kind(), ClientItemKind::weapon);
  const auto& w = static_cast<const Weapon&>(*view->item);
  EXPECT_EQ(w.attackElement, DamageElement::ice);
  EXPECT_EQ(w.enhanceLevel, 7);
  EXPECT_EQ(w.itemInstanceId, e.itemInstanceId);
  EXPECT_EQ(w.lootKey, "l1");
  // The position is the tile times 16: tile 4,5 lies at 64,80.
  EXPECT_EQ(w.position, engine::Vector2(64, 80));
  EXPECT_TRUE(w.onTheGround);
  // Holding the light itself lets the test see that the move shifts this very object and does not
  // put a new one in its place.
  const std::shared_ptr<LightEffect> light = w.light;
  // Moved, the same item goes with its light.
  loot.relocate(sim::GroundLootRelocatedEvent{
      .lootKey = "l1", .floorId = 3, .tileX = 6, .tileY = 5, .itemClassId = wand->id, .count = 1});
  ASSERT_EQ(loot.byKey("l1")->item.get(), view->item.get());
  // Column 6 gives 96, and row 5 still gives 80. A light that did not follow its item would go on
  // shining at 64,80.
  EXPECT_EQ(light->position, engine::Vector2(96, 80));
  // Coins are a pile of their amount.
  sim::GroundLootSpawnedEvent coins;
  coins.lootKey = "c1";
  coins.floorId = 3;
  // 2153 lies between the two platinum ids tested above, so the pile's metal is read from the
  // class id in the event.
  coins.itemClassId = 2153;
  coins.isCurrency = true;
  coins.currencyAmount = 12;
  loot.spawn(coins);
  ASSERT_EQ(loot.byKey("c1")->item->kind(), ClientItemKind::goldPile);
  const auto& pile = static_cast<const GoldPile&>(*loot.byKey("c1")->item);
  EXPECT_EQ(pile.metal, CoinMetal::platinum);
  EXPECT_EQ(pile.amount, 12);
}

TEST_F(ItemFactoryTest, AWandOnTheViewedFloorLightsTheDarkUntilItIsTaken) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  // The world enters a floor before the root is built over it, and the root is updated a few times
  // before the loot arrives.
  solo->enterStartFloor();
  auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
  for (int i = 0; i < 3; ++i) root->update(1.0 / 60);
  const sim::ItemData* wand =
      find([](const sim::ItemData& d) { return d.kind == sim::ItemKind::weapon && d.manaPerShot > 0; });
  ASSERT_NE(wand, nullptr);
  sim::GroundLootSpawnedEvent e;
  e.lootKey = "wand-on-floor";
  // The drop lies on the hero's own floor and tile, which puts it on the viewed floor.
  e.floorId = solo->hero()->floorId;
  e.tileX = solo->hero()->tileX();
  e.tileY = solo->hero()->tileY();
  e.itemClassId = wand->id;
  e.attackElement = "fire";
  // Events go in through the bridge, and an update follows before the result is read, just as with
  // the removal below.
  root->bridge().applyEvents({e});
  root->update(1.0 / 60);
  const GroundItemView* view = root->population().loot().byKey("wand-on-floor");
  ASSERT_NE(view, nullptr);
  // This share keeps the light alive after its item has gone, so the last check can still ask
  // about the same object. The view pointer is not used again after the removal.
  const std::shared_ptr<LightEffect> light = view->item->light;
  ASSERT_TRUE(light);
  // Being held by sfx is what this test takes as the light being lit; the item merely having a
  // light would not show that.
  EXPECT_TRUE(root->sfx().holds(light));
  EXPECT_EQ(light->baseColor, WandInfusion::glowColor(DamageElement::fire, 0.5));
  root->bridge().applyEvents({sim::LootRemovedFromGroundEvent{
      .lootKey = "wand-on-floor", .floorId = e.floorId, .tileX = e.tileX, .tileY = e.tileY}});
  root->update(1.0 / 60);
  EXPECT_FALSE(root->sfx().holds(light)) << "taken, its light goes out";
}

// The hero's own light cuts the night around it wherever it goes, and a
// light spell widens and tints it until it ends.
TEST_F(ItemFactoryTest, TheHeroCarriesItsOwnLightThatALightSpellWidens) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
  root->update(1.0 / 60);
  // The same light object is read throughout the test: the spell changes its radius and colour in
  // place, and no new light is fetched afterwards.
  const std::shared_ptr<LightEffect> light = root->population().heroLight();
  ASSERT_TRUE(light);
  EXPECT_TRUE(root->sfx().holds(light));
  EXPECT_DOUBLE_EQ(light->radius, HeroStatuses::kBaseLightRadius);
  Character& hero = root->population().hero();
  EXPECT_EQ(light->position, hero.creature().position());

  // The second argument is the new radius. The status alone does not alter the light; the update
  // that follows carries the radius and colour over to it.
  hero.statuses().applyGreatLight(20, 8);
  root->update(1.0 / 60);
  EXPECT_DOUBLE_EQ(light->radius, 8);
  EXPECT_EQ(light->baseColor, hero.statuses().lightColor());
  EXPECT_NE(light->baseColor, HeroStatuses::kWhiteLight);
  // Two tiles out the widened light has begun to fade: the darkness there
  // is thinned, not gone, while the hero's own tile is bare.
  EXPECT_DOUBLE_EQ(light->coreStop, 1.12 / 8);
  // Measures the darkness left at a distance to the right of the light. An opaque black image has
  // the light drawn over its middle, and the alpha that remains is returned: 255 is full dark and
  // 0 is bare. A distance of 4 tiles reads the pixel at 160 + 64 = 224.
  const auto darknessAt = [&](double tilesOut) {
    QImage dark(320, 320, QImage::Format_ARGB32_Premultiplied);
    dark.fill(0xFF000000);
    {
      // The inner block destroys the painter before the pixel is read, so that painting on the
      // image has ended by then.
      QPainter painter(&dark);
      engine::QPainterCanvas canvas(painter);
      const engine::Vector2 c = light->centre();
      // Moves the light's centre to the middle of the image, wherever the hero stands in the
      // world; the pixel offsets above depend on this.
      canvas.translate(160 - c.x, 160 - c.y);
      light->render(canvas);
    }
    return qAlpha(dark.pixel(160 + static_cast<int>(tilesOut * 16), 160));
  };
  // Half a tile is 0.0625 of the radius, well inside the core that ends at 0.14, so next to no
  // darkness may be left.
  EXPECT_LE(darknessAt(0.5), 2);
  const int twoTiles = darknessAt(2);
  // Beyond the core the light fades evenly to nothing at the radius. Two tiles are 0.25 of it, so
  // (1 - 0.25) / (1 - 0.14) = 0.872 of the dark is cut and about 33 of 255 remains, with 8 either
  // way allowed.
  EXPECT_NEAR(twoTiles, 255 * (1 - (1 - 2.0 / 8) / (1 - 1.12 / 8)), 8);
  // One tile is 0.125 of the radius and still in the core, so it must be brighter than two tiles,
  // and two brighter than four.
  EXPECT_LT(darknessAt(1), twoTiles);
  EXPECT_LT(twoTiles, darknessAt(4));

  // Ending the spell brings back the base radius and the wider core share of 0.28 at the next
  // update, and the light stays lit.
  hero.statuses().clearGreatLight();
  root->update(1.0 / 60);
  EXPECT_DOUBLE_EQ(light->radius, HeroStatuses::kBaseLightRadius);
  EXPECT_DOUBLE_EQ(light->coreStop, 0.28);
  EXPECT_TRUE(root->sfx().holds(light));
}

// On a floor whose lighting calls its ground bright (the sands of Kemet) the
// widened light cuts the darkness less; elsewhere it cuts it whole.
TEST_F(ItemFactoryTest, TheHerosWidenedLightIsSofterOnBrightGround) {
  struct Case {
    std::int64_t floorId;
    bool bright;
  };
  // The two floors differ in how their lighting rates the ground, and each gets a fresh world and
  // root so that no spell carries over.
  for (const Case& c : {Case{SoloWorld::kStartFloor, false}, Case{201, true}}) {
    auto solo = std::make_shared<SoloWorld>(dataFolder());
    solo->enter(c.floorId, 10, 10);
    auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
    root->update(1.0 / 60);
    // The rest of the case rests on this rating, so the test stops here if a floor's mood is not
    // the expected one.
    ASSERT_EQ(root->enhancedLighting().mood().brightGround, c.bright) << c.floorId;
    const std::shared_ptr<LightEffect> light = root->population().heroLight();
    ASSERT_TRUE(light);
    // Before the spell the intensity is 1 on both floors, which shows that bright ground softens
    // only the widened light.
    EXPECT_DOUBLE_EQ(light->intensity, 1.0) << "the plain light, floor " << c.floorId;
    root->population().hero().statuses().applyGreatLight(20, 8);
    root->update(1.0 / 60);
    // On bright ground the great light drops to 0.7 of its strength, while on the start floor it
    // keeps the full 1.
    EXPECT_DOUBLE_EQ(light->intensity, c.bright ? 0.7 : 1.0) << "the great light, floor " << c.floorId;
  }
}

}  // namespace
}  // namespace quill::client
