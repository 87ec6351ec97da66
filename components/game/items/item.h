#pragma once
// The client's item: what a bag slot, a gear slot or a floor tile shows of
// one item instance. The world owns every item rule (what a use does, what a
// stack merges, what a pickup takes); these classes only hold what the
// world's records and events say of an item and draw it. `ItemFactory`
// builds the kind a catalog record names, with the record's values; the
// ground loot projection builds one for each entry it keeps.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/game/creatures/creature.h"
#include "engine/math/vector2.h"

namespace quill::engine {
class Canvas;
class Image;
class Sprite;
}  // namespace quill::engine
namespace quill::sim {
struct CraftedItemData;
}

namespace quill::client {

struct LightEffect;

enum class ClientItemKind {
  plain,
  weapon,
  ammunition,
  healing,
  soulShard,
  jewelOfGod,
  blessedGem,
  weaponEnhanceScroll,
  rankRevealScroll,
  dungeonScroll,
  elementalRune,
  chest,
  goldPile,
  elementalCrystalShard,
  monsterMaterial,
};

enum class CoinMetal { gold, platinum, crystal };

// Where an item's ground picture comes from, in the order it is looked for:
// a sheet weapon's cell on the sheet of its material tier (as a hand holds
// it), a body piece's cell of the gear atlases, the pack's icon of the class
// the item shows, else the tile set's item art under its sprite id.
enum class ItemArtSource { none, weaponSheet, armorAtlas, classIcon, tileSetItem };

struct ItemGroundArt {
  ItemArtSource source = ItemArtSource::none;
  // The picture, and the part of it that is the item.
  const engine::Image* image = nullptr;
  engine::Rect sourceRect;
};

class Item {
 public:
  static constexpr double kSize = 16;
  static constexpr std::int64_t kMaxEnhanceLevel = 20;

  Item(std::int64_t classId, bool onTheGround, engine::Vector2 position, std::int64_t enhanceLevel = 0,
       std::int64_t materialTier = 0);
  virtual ~Item();
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;

  [[nodiscard]] virtual ClientItemKind kind() const { return ClientItemKind::plain; }
  [[nodiscard]] std::int64_t classID() const { return _classId; }
  // The class whose art the item shows: a crafted look of 1 or more, else its own.
  [[nodiscard]] std::int64_t artClassId() const;
  // A stacking kind's count; 1 for every other.
  [[nodiscard]] virtual std::int64_t stackCount() const { return 1; }
  [[nodiscard]] virtual std::string toString() const;

  // Drawn at its tile when it lies on the ground: its art, faded while it
  // is kept for another player.
  virtual void render(engine::Canvas& canvas) const;
  // The art's path under "assets/images/".
  [[nodiscard]] virtual std::string iconPath() const;
  // The id the tile set files the class's art under: the record's sprite
  // id, else the class id.
  [[nodiscard]] std::int64_t groundSpriteId() const;
  // The picture the item lies on the ground as, from the tile set the world
  // root has installed; an icon not loaded yet is asked for and found on a
  // later frame. Only classes the catalog knows are looked up by file, so
  // ids a peer makes up never fill the image cache.
  [[nodiscard]] ItemGroundArt groundArt() const;

  std::string name;
  std::optional<std::string> itemInstanceId;
  std::optional<std::string> lootKey;
  bool lockedForLocal = false;
  bool onTheGround = false;
  engine::Vector2 position;
  std::optional<double> wearRemainingSeconds;
  std::int64_t materialTier = 0;
  std::int64_t enhanceLevel = 0;
  std::vector<std::int64_t> appliedShardClassIds;
  std::optional<std::int64_t> craftLook;
  // A light the item sheds while on the ground (a wand's glow); the lighting
  // only refers to it, so it goes out with the item.
  std::shared_ptr<LightEffect> light;

 protected:
  std::int64_t _classId;
};

// The kinds that stack carry a count.
class StackingItem : public Item {
 public:
  using Item::Item;
  [[nodiscard]] std::int64_t stackCount() const override { return count; }
  std::int64_t count = 1;
};

class Weapon final : public Item {
 public:
  Weapon(std::int64_t classId, std::int64_t damage, bool onTheGround, engine::Vector2 position);
  [[nodiscard]] ClientItemKind kind() const override { return ClientItemKind::weapon; }
  [[nodiscard]] std::string toString() const override;
  // Shoots: it uses ammunition, is a wand with mana per shot, or reaches
  // farther than one tile.
  [[nodiscard]] bool isDistance() const;
  // A wand infused with an element glows on the ground in its colour;
  // every other weapon sheds the faint default light.
  void applyWandPresentation();

  std::int64_t damage = 0;
  std::int64_t range = 1;
  std::int64_t armorPenetration = 0;
  bool twoHanded = false;
  bool usesAmmo = false;
  std::optional<DamageElement> attackElement;
  std::int64_t manaPerShot = 0;

  static constexpr double kWandLightRadius = 1.75;
  static constexpr double kDefaultLightRadius = 3.0;
  static constexpr std::uint32_t kDefaultLightArgb = 0x3C141496;
};

class HealingItem final : public StackingItem {
 public:
  using StackingItem::StackingItem;
  [[nodiscard]] ClientItemKind kind() const override { return ClientItemKind::healing; }
  [[nodiscard]] std::string toString() const override;
  std::int64_t healHp = 0;
  std::int64_t healMana = 0;
};

class Ammunition final : public StackingItem {
 public:
  using StackingItem::StackingItem;
  [[nodiscard]] ClientItemKind kind() const override { return ClientItemKind::ammunition; }
  [[nodiscard]] std::string toString() const override;
  std::int64_t dmg = 0;
};

class ElementalRune final : public StackingItem {
 public:
  using StackingItem::StackingItem;
  [[nodiscard]] ClientItemKind kind() const override { return ClientItemKind::elementalRune; }
  [[nodiscard]] std::string toString() const override;
  DamageElement element = DamageElement::lightning;
};

class DungeonScroll final : public StackingItem {
 public:
  using StackingItem::StackingItem;
  [[nodiscard]] ClientItemKind kind() const override { return ClientItemKind::dungeonScroll; }
  [[nodiscard]] std::string toString() const override;
  std::string instanceId;
  bool opensAtBoss = false;
};

// The gems, scrolls and materials whose only values are a name and a count.
class NamedStack final : public StackingItem {
 public:
  NamedStack(ClientItemKind kind, std::int64_t classId, bool onTheGround, engine::Vector2 position)
      : StackingItem(classId, onTheGround, position), _kind(kind) {}
  [[nodiscard]] ClientItemKind kind() const override { return _kind; }
  [[nodiscard]] std::string toString() const override;

 private:
  ClientItemKind _kind;
};

class Chest final : public Item {
 public:
  static constexpr std::int64_t kClassId = 854;
  Chest(bool onTheGround, engine::Vector2 position) : Item(kClassId, onTheGround, position) {}
  [[nodiscard]] ClientItemKind kind() const override { return ClientItemKind::chest; }
};

// Coins on the ground: an amount of one metal, drawn as the metal's looping
// pile, which runs only while the pile is drawn.
class GoldPile final : public Item {
 public:
  static constexpr int kFrames = 6;
  static constexpr double kFramesPerSecond = 8;

  GoldPile(std::int64_t amount, std::int64_t classId, CoinMetal metal, bool onTheGround, engine::Vector2 position);
  [[nodiscard]] ClientItemKind kind() const override { return ClientItemKind::goldPile; }
  [[nodiscard]] static bool isCurrencyClassId(std::int64_t classId);
  // Gold for any id outside the coins.
  [[nodiscard]] static CoinMetal metalForClassId(std::int64_t classId);
  [[nodiscard]] static std::string metalName(CoinMetal metal);
  // The strip of the metal's pile, under "assets/images/".
  [[nodiscard]] static std::string animationPath(CoinMetal metal);
  // The amount in gold: 1, 100 and 10000 a unit; saturates.
  [[nodiscard]] std::int64_t goldValue() const;
  [[nodiscard]] std::string toString() const override;
  void render(engine::Canvas& canvas) const override;
  // Only the ground loot layer runs it, once per draw of the pile.
  void advanceGroundAnimation(double seconds);
  [[nodiscard]] int frame() const;

  std::int64_t amount = 0;
  CoinMetal metal = CoinMetal::gold;

 private:
  double _animationSeconds = 0;
};

struct ItemCreateOptions {
  engine::Vector2 position;
  std::optional<std::int64_t> count;
  std::int64_t enhanceLevel = 0;
  // Accepted and unused: the tier comes from the class. A restored instance
  // sets its own tier afterwards.
  std::int64_t materialTier = 0;
  std::optional<DamageElement> attackElement;
  std::vector<std::int64_t> appliedShardClassIds;
};

class ItemFactory {
 public:
  // The kind the class's catalog record names, with its values. A class the
  // catalog does not know is still an item, named "Item " and its id.
  [[nodiscard]] static std::unique_ptr<Item> create(std::int64_t classId, bool onTheGround,
                                                    const ItemCreateOptions& options = {});
  // A pile of the class's metal; without a class the metal's canonical one.
  [[nodiscard]] static std::unique_ptr<GoldPile> createCurrencyPile(std::int64_t amount, CoinMetal metal,
                                                                    engine::Vector2 position,
                                                                    std::optional<std::int64_t> classId = std::nullopt,
                                                                    bool onTheGround = true);
};

}  // namespace quill::client
