/*
 * Builds the client's items from a class id and its catalog record, finds their ground pictures,
 * draws them and spells them out as text. The factory chooses the type and fills its fields; from
 * then on drawing reads whatever the fields hold at that moment. Each draw asks the installed tile
 * set or the shared image cache anew, so a picture that arrives late shows up without the item
 * being told. Coins differ: they cut a frame from an animation strip, and their clock moves
 * through `advanceGroundAnimation`, which drawing does not call.
 */
#include "components/game/items/item.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "components/game/items/ground_loot_layer.h"
#include "components/game/items/wand_infusion.h"
#include "components/game/lighting/darkness_compositor.h"
#include "components/game/map/held_item_art.h"
#include "components/game/map/tile_set.h"
#include "engine/cache/images.h"
#include "engine/game/quarry.h"
#include "engine/rendering/canvas.h"
#include "engine/sprite/sprite.h"
#include "imports/damage_element.h"
#include "imports/item_catalog.h"
#include "sim/items/currency.h"
#include "sim/items/item_class_lookups.h"
#include "sim/items/item_stacking.h"
#include "sim/progression/weapon_upgrade.h"

namespace quill::client {
namespace {

std::string elementName(DamageElement e) {
  // The client's elements are the catalog's, in the same order.
  return std::string(sim::damageElementName(static_cast<sim::DamageElement>(e)));
}

std::string named(const char* kind, const StackingItem& item) {
  return std::string(kind) + "(" + item.name + " x" + std::to_string(item.count) +
         " id=" + std::to_string(item.classID()) + ")";
}

// Draws the part `source` of `image` over the item's tile, faded while the
// item is kept for another player.
void drawPicture(engine::Canvas& canvas, const engine::Image& image, const engine::Rect& source, bool faded,
                 engine::Vector2 at) {
  const engine::Rect dst = engine::Rect::fromLTWH(at.x, at.y, Item::kSize, Item::kSize);
  engine::Paint plain;
  plain.isAntiAlias = false;
  if (faded) {
    // The layer fades the finished picture as a whole to 40%. It must be closed by the `restore`
    // below under the same condition, or later drawing would land in the layer too.
    engine::Paint layer;
    layer.color = engine::Color::white().withAlpha(0.4);
    canvas.saveLayer(dst, layer);
  }
  canvas.drawImageRect(image, source, dst, plain);
  if (faded) canvas.restore();
}

// Draws a picture cut from `source` of an image under "assets/images/",
// loading it on first use; nothing until it has loaded.
bool drawArt(engine::Canvas& canvas, const std::string& path, const engine::Rect* source, bool faded,
             engine::Vector2 at) {
  // A null here means either never asked for or still without an image. `containsKey` tells the
  // two apart, so a path already known to the cache is not asked for again on every frame.
  auto image = engine::Quarry::images().fromCache(path);
  if (image == nullptr) {
    if (!engine::Quarry::images().containsKey(path)) (void)engine::Quarry::images().load(path);
    return false;
  }
  drawPicture(canvas, *image, source != nullptr ? *source : image->getBoundingRect(), faded, at);
  return true;
}

// Turns a missing sprite, or one without an image, into an empty result, which lets callers test
// `art.image` alone. The result holds a raw pointer and does not keep the picture alive, so it is
// for drawing at once, not for storing.
ItemGroundArt fromSprite(ItemArtSource source, const engine::Sprite* sprite) {
  if (sprite == nullptr || sprite->image() == nullptr) return {};
  return {source, sprite->image().get(), sprite->src()};
}

}  // namespace

// ---- The item.

Item::Item(std::int64_t classId, bool onGround, engine::Vector2 at, std::int64_t enhance, std::int64_t tier)
    : onTheGround(onGround), position(at), materialTier(tier), enhanceLevel(enhance), _classId(classId) {}

Item::~Item() = default;

std::int64_t Item::artClassId() const {
  return craftLook && *craftLook >= 1 ? *craftLook : _classId;
}

std::string Item::toString() const {
  return "Item(" + name + " id=" + std::to_string(_classId) + ")";
}

// Follows the crafted look, unlike `groundSpriteId`, which stays with the item's own class.
std::string Item::iconPath() const {
  return itemIconPath(artClassId());
}

std::int64_t Item::groundSpriteId() const {
  const sim::ItemData* def = sim::ItemImport::byId(_classId);
  return def != nullptr ? def->spriteId : _classId;
}

// Tries the sources in turn and falls through whenever one has no picture, so a missing sheet cell
// still ends in an icon or a tile set sprite. The local `tiles` pointer keeps the tile set alive
// during the whole lookup. An empty result means there is nothing to draw.
ItemGroundArt Item::groundArt() const {
  const std::shared_ptr<const TileSet> tiles = HeldItemArt::installedTiles();
  const sim::ItemData* def = sim::ItemImport::byId(_classId);
  // A sheet weapon shows its own class in its own tier, whatever look a
  // craft gave it: the look is a bag icon, the sheet is what lies there.
  if (def != nullptr && def->usesWeaponSheet() && tiles != nullptr && tiles->weapons.isReady()) {
    // `materialTier` is a public field that can be set to anything after creation, so it is
    // brought into the sheet's range here: -1 reads tier 0, and a tier past the end reads the last
    // one.
    const auto tier = static_cast<int>(std::clamp<std::int64_t>(materialTier, 0, WeaponSheetSprites::kTiers - 1));
    // Column and row are dereferenced without a check, which relies on `usesWeaponSheet()` holding
    // only for records that resolve both.
    const std::shared_ptr<engine::Sprite> cell = tiles->weapons.tileSprite(
        static_cast<int>(*def->resolvedWeaponSheetCol()), tier, static_cast<int>(*def->resolvedWeaponSheetRow()));
    if (ItemGroundArt art = fromSprite(ItemArtSource::weaponSheet, cell.get()); art.image != nullptr) return art;
  }
  const std::int64_t artId = artClassId();
  // From here on the look's record decides, not the item's own, so a crafted body piece is drawn
  // as its look. `look` is null when the shown class has no record, which skips both the atlas and
  // the icon.
  const sim::ItemData* look = artId == _classId ? def : sim::ItemImport::byId(artId);
  if (look != nullptr && tiles != nullptr) {
    // A body piece's cell lies in the band of its material tier.
    const auto tier = std::clamp<std::int64_t>(materialTier, 0, WeaponSheetSprites::kTiers - 1);
    if (const std::optional<sim::GearSpriteCell> cell = look->armorSpriteAt(tier)) {
      const std::shared_ptr<engine::Sprite> sprite = tiles->armor.cellSprite(
          cell->sheet, static_cast<int>(cell->column), static_cast<int>(cell->row), static_cast<int>(cell->cellSize));
      if (ItemGroundArt art = fromSprite(ItemArtSource::armorAtlas, sprite.get()); art.image != nullptr) return art;
    }
  }
  if (look != nullptr) {
    const std::string path = itemIconPath(artId);
    // While the icon is still loading, control goes on to the tile set's art, so the picture may
    // change once the icon arrives.
    if (auto image = engine::Quarry::images().fromCache(path)) {
      return {ItemArtSource::classIcon, image.get(), image->getBoundingRect()};
    }
    if (!engine::Quarry::images().containsKey(path)) (void)engine::Quarry::images().load(path);
  }
  // Item art only: the tile set's floor cells share ids with items and are
  // never drawn as one.
  if (tiles != nullptr) {
    // If the look's class has no record, the key falls back to the sprite id of the item's own
    // class.
    const auto key = static_cast<std::int32_t>(look != nullptr ? look->spriteId : groundSpriteId());
    if (const auto it = tiles->itemSprites.find(key); it != tiles->itemSprites.end()) {
      // This is the last source, so its result is returned unchecked and may be empty.
      return fromSprite(ItemArtSource::tileSetItem, it->second.get());
    }
  }
  return {};
}

void Item::render(engine::Canvas& canvas) const {
  if (!onTheGround) return;
  const ItemGroundArt art = groundArt();
  if (art.image != nullptr) drawPicture(canvas, *art.image, art.sourceRect, lockedForLocal, position);
}

// ---- Weapons.

Weapon::Weapon(std::int64_t classId, std::int64_t dmg, bool onGround, engine::Vector2 at)
    : Item(classId, onGround, at), damage(dmg) {}

std::string Weapon::toString() const {
  return "Weapon. ClassID: " + std::to_string(_classId) + ", tier:" + std::to_string(materialTier) + " +" +
         std::to_string(enhanceLevel) + ", Damage: " + std::to_string(damage) + ", Range: " + std::to_string(range) +
         ", Armor penetration: " + std::to_string(armorPenetration);
}

// An element alone does not make a weapon shoot: with an element, 0 mana per shot, range 1 and no
// ammunition it counts as melee, while range 2 is enough by itself.
bool Weapon::isDistance() const {
  return usesAmmo || (attackElement.has_value() && manaPerShot > 0) || range > 1;
}

// Reads `attackElement`, `manaPerShot` and `position` as they are at the call, so it has to run
// after they are set, and again if they change. Each call replaces the earlier light with a new
// one.
void Weapon::applyWandPresentation() {
  auto glow = std::make_shared<LightEffect>();
  glow->position = position;
  glow->hue = true;
  if (attackElement && manaPerShot > 0) {
    glow->radius = kWandLightRadius;
    glow->baseColor = WandInfusion::glowColor(*attackElement, 0.5);
  } else {
    glow->radius = kDefaultLightRadius;
    glow->baseColor = kDefaultLightArgb;
  }
  light = std::move(glow);
}

// ---- The stacking kinds.

std::string HealingItem::toString() const {
  return "HealingItem(" + name + " hp+" + std::to_string(healHp) + " mana+" + std::to_string(healMana) + " x" +
         std::to_string(count) + " id=" + std::to_string(_classId) + ")";
}

std::string Ammunition::toString() const {
  return "Ammunition{id: " + std::to_string(_classId) + ", dmg: " + std::to_string(dmg) +
         ", count: " + std::to_string(count) + "}";
}

std::string ElementalRune::toString() const {
  return "ElementalRune(" + name + " " + elementName(element) + " x" + std::to_string(count) +
         " id=" + std::to_string(_classId) + ")";
}

std::string DungeonScroll::toString() const {
  return "DungeonScroll(" + name + " \u2192 " + instanceId + " x" + std::to_string(count) +
         " id=" + std::to_string(_classId) + ")";
}

std::string NamedStack::toString() const {
  switch (_kind) {
    case ClientItemKind::blessedGem:
      return named("BlessedGem", *this);
    case ClientItemKind::jewelOfGod:
      return named("JewelOfGod", *this);
    case ClientItemKind::weaponEnhanceScroll:
      return named("WeaponEnhanceScroll", *this);
    case ClientItemKind::rankRevealScroll:
      return named("RankRevealScroll", *this);
    case ClientItemKind::soulShard:
      return named("SoulShard", *this);
    case ClientItemKind::elementalCrystalShard:
      return named("ElementalCrystalShard", *this);
    case ClientItemKind::monsterMaterial:
      return named("MonsterMaterial", *this);
    // Kinds without a label of their own print as a plain "Item" instead of failing.
    default:
      return named("Item", *this);
  }
}

// ---- Coins.

GoldPile::GoldPile(std::int64_t units, std::int64_t classId, CoinMetal coin, bool onGround, engine::Vector2 at)
    : Item(classId, onGround, at), amount(units), metal(coin) {}

bool GoldPile::isCurrencyClassId(std::int64_t classId) {
  return sim::isCurrencyClassId(classId);
}

CoinMetal GoldPile::metalForClassId(std::int64_t classId) {
  // An id that has no metal counts as gold here, so the result alone does not prove that a class
  // is a coin; `isCurrencyClassId` answers that.
  switch (sim::currencyMetalOf(classId).value_or(sim::CurrencyMetal::gold)) {
    case sim::CurrencyMetal::platinum:
      return CoinMetal::platinum;
    case sim::CurrencyMetal::crystal:
      return CoinMetal::crystal;
    case sim::CurrencyMetal::gold:
      break;
  }
  return CoinMetal::gold;
}

std::string GoldPile::metalName(CoinMetal m) {
  switch (m) {
    case CoinMetal::platinum:
      return "platinum";
    case CoinMetal::crystal:
      return "crystal";
    case CoinMetal::gold:
      break;
  }
  return "gold";
}

std::string GoldPile::animationPath(CoinMetal m) {
  return "animations/currency/" + metalName(m) + ".png";
}

// Multiplies the amount by the metal's worth: 3 platinum give 300 and 2 crystal give 20000. An
// amount of zero or less is worth 0.
std::int64_t GoldPile::goldValue() const {
  const std::int64_t unit = metal == CoinMetal::crystal ? 10000 : (metal == CoinMetal::platinum ? 100 : 1);
  if (amount <= 0) return 0;
  // Dividing the limit first avoids the signed overflow that multiplying first could cause. For
  // crystal the largest amount that passes is 922337203685477; one more returns the maximum.
  if (amount > std::numeric_limits<std::int64_t>::max() / unit) return std::numeric_limits<std::int64_t>::max();
  return amount * unit;
}

std::string GoldPile::toString() const {
  return "GoldPile{metal: CurrencyMetal." + metalName(metal) + ", amount: " + std::to_string(amount) +
         ", goldValue: " + std::to_string(goldValue()) + "}";
}

void GoldPile::advanceGroundAnimation(double seconds) {
  // A NaN must not get in: once added to the clock it would stay there through every later step.
  // Zero and negative steps leave the frame as it is.
  if (!std::isfinite(seconds) || seconds <= 0) return;
  // Kept within one loop of the strip, so a long session loses no precision.
  _animationSeconds = std::fmod(_animationSeconds + seconds, kFrames / kFramesPerSecond);
}

// The loop lasts 6 / 8 = 0.75 seconds. At 0.3 seconds the product is 2.4, which gives frame 2; a
// step of 0.1 from 0.7 wraps to about 0.05 and gives frame 0. The clamp keeps rounding near the
// end of the loop from reaching a seventh cell.
int GoldPile::frame() const {
  return std::clamp(static_cast<int>(_animationSeconds * kFramesPerSecond), 0, kFrames - 1);
}

void GoldPile::render(engine::Canvas& canvas) const {
  if (!onTheGround) return;
  // The strip is one row of square cells, so frame 2 starts at x = 32.
  const engine::Rect cell = engine::Rect::fromLTWH(frame() * kSize, 0, kSize, kSize);
  // Until the strip has loaded the pile shows its icon.
  if (!drawArt(canvas, animationPath(metal), &cell, lockedForLocal, position)) Item::render(canvas);
}

// ---- The factory.

std::unique_ptr<GoldPile> ItemFactory::createCurrencyPile(std::int64_t amount, CoinMetal metal,
                                                          engine::Vector2 position, std::optional<std::int64_t> classId,
                                                          bool onTheGround) {
  // Indexed by the value of `CoinMetal`, so the order must stay gold, platinum, crystal;
  // reordering the enum would hand out the wrong classes.
  constexpr std::int64_t kCanonical[] = {2151, 2155, 2159};
  const std::int64_t id = classId.value_or(kCanonical[static_cast<int>(metal)]);
  // The metal argument only chooses the default class: the class decides.
  auto pile = std::make_unique<GoldPile>(amount, id, GoldPile::metalForClassId(id), onTheGround, position);
  pile->name = GoldPile::metalName(pile->metal);
  return pile;
}

// Decides in a fixed order: the coin id range, then the record's kind, then two tests on the id,
// and last a plain item. The caller owns the result, and a class without a record still yields an
// item.
std::unique_ptr<Item> ItemFactory::create(std::int64_t classId, bool onTheGround, const ItemCreateOptions& o) {
  const sim::ItemData* def = sim::ItemImport::byId(classId);
  const std::int64_t tier = sim::GearTiers::forgedTier(classId);
  // Clamped once here, so both the weapon and the plain item below take the limited level and not
  // the raw option.
  const std::int64_t enhance = sim::WeaponUpgrade::clampEnhance(o.enhanceLevel);
  // Coins are recognised by id before the record's kind is looked at, so they work without a
  // record. The pile carries the class `canonicalCurrencyClassId` gives, which need not be the id
  // asked for.
  if (classId >= 2148 && classId <= 2159) {
    return createCurrencyPile(o.count.value_or(1), GoldPile::metalForClassId(classId), o.position,
                              sim::canonicalCurrencyClassId(classId), onTheGround);
  }
  const std::string name = def != nullptr ? def->name : "Item " + std::to_string(classId);
  // Finishes a stacking item by giving it its name and count. A count in the options is taken as
  // it stands, even 0 or less; the fallback serves only when none was given.
  const auto stackOf = [&](std::unique_ptr<StackingItem> item, std::int64_t fallback) -> std::unique_ptr<Item> {
    item->name = name;
    item->count = o.count.value_or(fallback);
    return item;
  };
  // A class without a record counts as generic, which has no case below. That is why the cases may
  // use `def` without a null check; a new case for generic could not.
  const sim::ItemKind kind = def != nullptr ? def->kind : sim::ItemKind::generic;
  switch (kind) {
    case sim::ItemKind::weapon: {
      auto w = std::make_unique<Weapon>(classId, def->damage, onTheGround, o.position);
      w->name = name;
      w->range = def->range;
      w->armorPenetration = def->armorPenetration;
      w->twoHanded = def->twoHanded;
      w->usesAmmo = def->usesAmmo;
      w->manaPerShot = def->manaPerShot;
      // A physical or absent element given takes the record's.
      if (o.attackElement && *o.attackElement != DamageElement::physical) {
        w->attackElement = o.attackElement;
      } else if (def->attackElement) {
        // The cast relies on the catalog's elements and the client's having the same order.
        w->attackElement = static_cast<DamageElement>(*def->attackElement);
      }
      w->materialTier = tier;
      w->enhanceLevel = enhance;
      w->appliedShardClassIds = o.appliedShardClassIds;
      // Comes after the element and mana are set, since they decide between the wand's glow and
      // the default light.
      w->applyWandPresentation();
      return w;
    }
    case sim::ItemKind::ammo: {
      auto a = std::make_unique<Ammunition>(classId, onTheGround, o.position);
      a->dmg = def->damage;
      // Without a given count, ammunition starts with the record's `stackSize`, whereas healing
      // items and runes start with 1.
      return stackOf(std::move(a), def->stackSize);
    }
    case sim::ItemKind::healing: {
      auto h = std::make_unique<HealingItem>(classId, onTheGround, o.position);
      h->healHp = def->healHp;
      h->healMana = def->healMana;
      return stackOf(std::move(h), 1);
    }
    case sim::ItemKind::scroll: {
      // This class is settled by its id before the flags are read, so flags on its record have no
      // effect, and its count defaults to 1 instead of the record's `stackSize`.
      if (classId == 8536) {
        return stackOf(std::make_unique<NamedStack>(ClientItemKind::soulShard, classId, onTheGround, o.position), 1);
      }
      // The flags are read in this order: a record with several is the first.
      const ClientItemKind flagged = def->godEnhance          ? ClientItemKind::jewelOfGod
                                     : def->blessedEnhance    ? ClientItemKind::blessedGem
                                     : def->enhancesWeapon    ? ClientItemKind::weaponEnhanceScroll
                                     : def->revealsHunterRank ? ClientItemKind::rankRevealScroll
                                                              : ClientItemKind::dungeonScroll;
      // `dungeonScroll` doubles as the sign that no flag was set; such a scroll needs its own type
      // because it carries an instance and a boss flag.
      if (flagged != ClientItemKind::dungeonScroll) {
        return stackOf(std::make_unique<NamedStack>(flagged, classId, onTheGround, o.position), def->stackSize);
      }
      auto s = std::make_unique<DungeonScroll>(classId, onTheGround, o.position);
      s->instanceId = def->opensInstance.value_or("cave_depths");
      s->opensAtBoss = def->opensAtBoss;
      return stackOf(std::move(s), def->stackSize);
    }
    case sim::ItemKind::rune: {
      auto r = std::make_unique<ElementalRune>(classId, onTheGround, o.position);
      r->element = def->attackElement ? static_cast<DamageElement>(*def->attackElement) : DamageElement::lightning;
      return stackOf(std::move(r), 1);
    }
    case sim::ItemKind::chest:
      // A chest takes its fixed class id, not `classId`, and of the options only the position.
      return std::make_unique<Chest>(onTheGround, o.position);
    case sim::ItemKind::gold:
      // Reached by gold records with ids outside 2148 to 2159. Here the pile keeps the class id it
      // was asked for.
      return createCurrencyPile(o.count.value_or(1), GoldPile::metalForClassId(classId), o.position, classId,
                                onTheGround);
    default:
      break;
  }
  // Both ends belong to the range. `def` may be null from here on, hence the fallback count of 1.
  if (classId >= 9600 && classId <= 9617) {
    return stackOf(
        std::make_unique<NamedStack>(ClientItemKind::elementalCrystalShard, classId, onTheGround, o.position),
        def != nullptr ? def->stackSize : 1);
  }
  // Tested after the shard range, so an id that fits both becomes a shard.
  if (sim::isStackableMaterial(classId)) {
    return stackOf(std::make_unique<NamedStack>(ClientItemKind::monsterMaterial, classId, onTheGround, o.position), 1);
  }
  // The plain item takes tier and enhancement through its constructor; the tier later picks the
  // atlas band in `groundArt`. A count in the options is not used, so `stackCount` stays 1.
  auto plain = std::make_unique<Item>(classId, onTheGround, o.position, enhance, tier);
  plain->name = name;
  plain->appliedShardClassIds = o.appliedShardClassIds;
  return plain;
}

}  // namespace quill::client
