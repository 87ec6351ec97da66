// Every item of the catalog, every currency pile and every shard has a
// picture the screens can show, and the picture is chosen from the right
// place: the coin strip for coins, a forged tier's weapon sheet cell for a
// sheet weapon, the class's own picture otherwise. Pictures are read once.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <set>
#include <string>

#include "components/game/items/item_sprites.h"
#include "imports/catalog_bootstrap.h"
#include "imports/item_catalog.h"
#include "sim/world/headless_inventory_entry.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

class ItemIcons : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sim::CatalogBootstrap::ensureLoaded();
    ItemSprites::setDataFolder(testsupport::dataFolder());
  }
};

// Whether a picture has any pixel that is not fully transparent.
bool drawsSomething(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) > 0) return true;
    }
  }
  return false;
}

TEST_F(ItemIcons, EveryItemOfTheCatalogEveryCoinAndEveryShardHasAPicture) {
  std::set<std::int64_t> ids;
  for (const auto& [id, item] : sim::ItemImport::importedItems()) {
    if (!item.retired) ids.insert(id);
  }
  for (std::int64_t coin = 2148; coin <= 2159; ++coin) ids.insert(coin);
  for (std::int64_t shard = 9600; shard <= 9617; ++shard) ids.insert(shard);
  ASSERT_GT(ids.size(), 100u);
  std::vector<std::int64_t> missing;
  for (const std::int64_t id : ids) {
    const QImage& icon = ItemSprites::image(id);
    if (icon.isNull() || icon.width() < 16 || icon.height() < 16 || !drawsSomething(icon)) missing.push_back(id);
  }
  std::string list;
  for (const std::int64_t id : missing) list += std::to_string(id) + " ";
  EXPECT_TRUE(missing.empty()) << "no picture for: " << list;
}

TEST_F(ItemIcons, ThePictureComesFromTheCoinStripTheTiersSheetOrTheClassesOwnFile) {
  std::int64_t sheetWeapon = 0;
  for (const auto& [id, item] : sim::ItemImport::importedItems()) {
    if (item.usesWeaponSheet()) {
      sheetWeapon = id;
      break;
    }
  }
  ASSERT_NE(sheetWeapon, 0);
  const sim::ItemData* weapon = sim::ItemImport::byId(sheetWeapon);
  const auto everything = [](const std::string&) { return true; };
  const auto onlySheets = [](const std::string& p) { return p.starts_with("weapons/sheets/"); };
  const auto nothing = [](const std::string&) { return false; };
  const int col = static_cast<int>(*weapon->resolvedWeaponSheetCol()) * 16;
  const int row = static_cast<int>(*weapon->resolvedWeaponSheetRow()) * 16;
  const struct {
    const char* what;
    std::int64_t id;
    std::optional<std::int64_t> tier;
    std::function<bool(const std::string&)> exists;
    ItemIconPick pick;
  } cases[] = {
      {"a gold pile is the gold coin", 2151, std::nullopt, everything,
       {ItemIconSource::coin, "animations/currency/gold.png", 0, 0}},
      {"a platinum pile", 2153, std::nullopt, everything,
       {ItemIconSource::coin, "animations/currency/platinum.png", 0, 0}},
      {"a crystal pile", 2159, std::nullopt, everything,
       {ItemIconSource::coin, "animations/currency/crystal.png", 0, 0}},
      {"each metal's first pile", 2148, std::nullopt, everything,
       {ItemIconSource::coin, "animations/currency/gold.png", 0, 0}},
      {"platinum from 2152", 2152, std::nullopt, everything,
       {ItemIconSource::coin, "animations/currency/platinum.png", 0, 0}},
      {"crystal from 2156", 2156, std::nullopt, everything,
       {ItemIconSource::coin, "animations/currency/crystal.png", 0, 0}},
      {"a forged tier shows that tier's cell", sheetWeapon, 3, everything,
       {ItemIconSource::weaponSheet, "weapons/sheets/steel-weapons.png", col, row}},
      {"a tier past the last is the last sheet", sheetWeapon, 12, everything,
       {ItemIconSource::weaponSheet, "weapons/sheets/emerald-weapons.png", col, row}},
      {"without a tier the class's own picture", sheetWeapon, std::nullopt, everything,
       {ItemIconSource::itemFile, "items/" + std::to_string(sheetWeapon) + ".png", 0, 0}},
      {"without its own picture the tier-0 cell", sheetWeapon, std::nullopt, onlySheets,
       {ItemIconSource::weaponSheet, "weapons/sheets/wood-weapons.png", col, row}},
      {"a potion has its own picture", 288, std::nullopt, everything, {ItemIconSource::itemFile, "items/288.png", 0, 0}},
      {"nothing on disk gives nothing", 288, std::nullopt, nothing, {}},
      {"a class the catalog lacks tries its own id", 987654, std::nullopt, everything,
       {ItemIconSource::itemFile, "items/987654.png", 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pickItemIcon(c.id, c.tier, c.exists), c.pick) << c.what;
  }
}

TEST_F(ItemIcons, APictureIsReadOnceAndTheMarksDrawAroundIt) {
  (void)ItemSprites::image(288);
  const std::size_t loads = ItemSprites::loadsSoFar();
  for (int i = 0; i < 40; ++i) (void)ItemSprites::image(288);
  EXPECT_EQ(ItemSprites::loadsSoFar(), loads) << "a warm cache reads no file";
  // The coin strip's first cell is the gold coin, 16 x 16.
  EXPECT_EQ(ItemSprites::image(2151).size(), QSize(16, 16));

  // A unique item's halo reaches past its picture; a plain one leaves the corner clear.
  const auto corner = [](std::int64_t id, std::optional<bool> unique) {
    QImage canvas(200, 200, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    ItemSprites::paint(p, QRectF(0, 0, 200, 200), id, ItemIconMarks{.unique = unique});
    p.end();
    return qAlpha(canvas.pixel(2, 100));
  };
  EXPECT_GT(corner(288, true), 0);
  EXPECT_EQ(corner(288, false), 0);
}

// The opaque pixels' bounds of an icon drawn into a square box of that side.
QRect paintedBounds(std::int64_t id, int side) {
  QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter p(&canvas);
  ItemSprites::paint(p, QRectF(0, 0, side, side), id, ItemIconMarks{.unique = false});
  p.end();
  QRect bounds;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      if (qAlpha(canvas.pixel(x, y)) > 0) bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

// A picture fills its box whatever the box's side, not only whole multiples
// of its pixels: a 16-pixel coin in a 40-pixel box is drawn 2.5 times over.
TEST_F(ItemIcons, AnIconIsFittedToTheWholeOfItsBox) {
  ASSERT_EQ(ItemSprites::image(2151).size(), QSize(16, 16));
  const QRect own = paintedBounds(2151, 16);
  ASSERT_FALSE(own.isEmpty());
  for (const int side : {40, 56, 23}) {
    const double scale = side / 16.0;
    const QRect big = paintedBounds(2151, side);
    EXPECT_NEAR(big.left(), own.left() * scale, 1.0) << side;
    EXPECT_NEAR(big.top(), own.top() * scale, 1.0) << side;
    EXPECT_NEAR(big.right() + 1, (own.right() + 1) * scale, 1.0) << side;
    EXPECT_NEAR(big.bottom() + 1, (own.bottom() + 1) * scale, 1.0) << side;
  }
}

// A bag row shows its crafted look, its forged metal and its enhancement, and
// a weapon that spends mana a shot glows in its own element; a sword that
// strikes with an element does not glow, nor does a potion.
TEST_F(ItemIcons, ABagRowShowsItsLookItsTierItsLevelAndAWandsElement) {
  std::int64_t wand = 0;
  std::int64_t elementalWand = 0;
  std::int64_t sword = 0;
  for (const auto& [id, item] : sim::ItemImport::importedItems()) {
    if (item.retired || item.kind != sim::ItemKind::weapon) continue;
    if (item.manaPerShot >= 1 && wand == 0) wand = id;
    if (item.manaPerShot >= 1 && item.attackElement && *item.attackElement != sim::DamageElement::physical &&
        elementalWand == 0)
      elementalWand = id;
    if (item.manaPerShot == 0 && sword == 0) sword = id;
  }
  ASSERT_NE(wand, 0);
  ASSERT_NE(sword, 0);
  const auto entry = [](std::int64_t id, std::optional<std::string> element, std::int64_t level, std::int64_t tier,
                        std::int64_t look) {
    sim::HeadlessInventoryEntry e;
    e.itemClassId = id;
    e.attackElement = std::move(element);
    e.enhanceLevel = level;
    e.materialTier = tier;
    if (look > 0) {
      e.craft = sim::CraftedItemData{};
      e.craft->look = look;
    }
    return e;
  };
  const struct {
    const char* what;
    sim::HeadlessInventoryEntry row;
    std::int64_t art;
    std::optional<sim::DamageElement> glow;
    std::int64_t level;
    std::optional<std::int64_t> tier;
  } cases[] = {
      {"a fire wand glows in fire", entry(wand, "fire", 0, 0, 0), wand, sim::DamageElement::fire, 0, std::nullopt},
      {"an ice wand glows in ice", entry(wand, "ice", 2, 0, 0), wand, sim::DamageElement::ice, 2, std::nullopt},
      {"a sword with an element does not glow", entry(sword, "fire", 3, 0, 0), sword, std::nullopt, 3, std::nullopt},
      {"a potion does not glow", entry(288, std::nullopt, 0, 0, 0), 288, std::nullopt, 0, std::nullopt},
      {"a forged sword shows its tier", entry(sword, std::nullopt, 0, 4, 0), sword, std::nullopt, 0, 4},
      {"a crafted look is the picture", entry(sword, std::nullopt, 1, 0, 288), 288, std::nullopt, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    const BagItemIcon icon = bagItemIcon(c.row);
    EXPECT_EQ(icon.artClassId, c.art) << c.what;
    EXPECT_EQ(icon.marks.elementGlow, c.glow) << c.what;
    EXPECT_EQ(icon.marks.enhanceLevel, c.level) << c.what;
    EXPECT_EQ(icon.marks.materialTier, c.tier) << c.what;
  }
  if (elementalWand != 0) {
    // A wand whose row names no element glows in its class's own.
    EXPECT_EQ(bagItemIcon(entry(elementalWand, std::nullopt, 0, 0, 0)).marks.elementGlow,
              sim::ItemImport::byId(elementalWand)->attackElement);
  }
}

// A unique wand's element glow lies beneath its crimson halo: painting both
// marks at once is the glow painted first with the halo laid over it.
TEST_F(ItemIcons, TheElementGlowLiesBeneathTheUniqueHalo) {
  const auto paint = [](std::initializer_list<ItemIconMarks> layers) {
    QImage canvas(120, 120, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    QPainter p(&canvas);
    // A class without a picture: only the marks are painted.
    for (const ItemIconMarks& marks : layers) ItemSprites::paint(p, QRectF(0, 0, 120, 120), 987654, marks);
    p.end();
    return canvas;
  };
  const ItemIconMarks both{.unique = true, .elementGlow = sim::DamageElement::ice};
  const ItemIconMarks glowOnly{.unique = false, .elementGlow = sim::DamageElement::ice};
  const ItemIconMarks haloOnly{.unique = true};
  const QImage together = paint({both});
  const QImage glowThenHalo = paint({glowOnly, haloOnly});
  const QImage haloThenGlow = paint({haloOnly, glowOnly});
  // Inside both rings of light.
  const QPoint at(60 - 20, 60);
  const auto distance = [&](const QImage& a, const QImage& b) {
    const QColor x = a.pixelColor(at);
    const QColor y = b.pixelColor(at);
    return std::abs(x.red() - y.red()) + std::abs(x.green() - y.green()) + std::abs(x.blue() - y.blue());
  };
  ASSERT_GT(distance(glowThenHalo, haloThenGlow), 6) << "the two orders must look apart at the point";
  EXPECT_LE(distance(together, glowThenHalo), 3);
}

}  // namespace
}  // namespace quill::client
