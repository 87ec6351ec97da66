#pragma once
// The client's registry from tile ids (gids) and item ids to sprites: the
// dungeon tileset cut into 16-pixel cells at gid = cell + 1, then the stairs,
// underwater, biome, editor autotile, outdoor and world tile images at the
// gids the maps use, and the three extra water frames. Built once per boot.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "components/game/map/equipment_sheets.h"
#include "engine/sprite/sprite.h"

namespace quill::engine {
class Images;
}

namespace quill::client {

// A tile image that is missing or cannot be decoded; the message names it.
class TileSetLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TileSet {
 public:
  using SpriteMap = std::unordered_map<std::int32_t, std::shared_ptr<engine::Sprite>>;
  static constexpr std::int32_t kChestTileId = 854;

  // Loads every image the gid layout names through `images` (paths under
  // "assets/images/"); throws TileSetLoadError naming the first image that
  // failed. `stairDownId` and `stairUpId` come from the floor catalog.
  // With a byte reader it also loads the weapon sheets and the gear
  // atlases, and registers the art of the catalog's items.
  [[nodiscard]] static std::shared_ptr<TileSet> load(engine::Images& images, std::int32_t stairDownId = 2001,
                                                     std::int32_t stairUpId = 2002, const ImageBytesReader& read = {});

  SpriteMap tileSprites;
  WeaponSheetSprites weapons;
  ArmorSheetSprites armor;
  // PNG bytes of item art cut from the sheets, by item id and sprite id.
  std::unordered_map<std::int64_t, std::string> rawImages;
  SpriteMap itemSprites;
  std::array<SpriteMap, 3> waterFrameSprites;

  [[nodiscard]] const engine::Sprite* tile(std::int32_t gid) const {
    const auto it = tileSprites.find(gid);
    return it == tileSprites.end() ? nullptr : it->second.get();
  }
  // Frames 1 to 3 from the water frames where the gid has one; frame 0 and
  // every other gid from the plain sprite.
  [[nodiscard]] const engine::Sprite* waterSprite(std::int32_t gid, int frame) const;
  // The art of an item held in a hand: by the item's sprite id, then by its
  // own id (none for an id the catalog lacks and has no art of its own).
  [[nodiscard]] const engine::Sprite* spriteForHeldItem(std::int64_t itemId) const;
  // The key is the sprite id, else the item id; item art wins over tile art;
  // when both lack the key and it is not the item id, the item id is tried.
  template <class Map>
  [[nodiscard]] static const typename Map::mapped_type* preferHeldItemArt(std::int64_t itemId, const Map& itemArt,
                                                                          const Map& tileArt,
                                                                          std::optional<std::int64_t> spriteId) {
    const auto lookup = [&](std::int64_t key) -> const typename Map::mapped_type* {
      const auto k = static_cast<typename Map::key_type>(key);
      if (const auto it = itemArt.find(k); it != itemArt.end()) return &it->second;
      if (const auto it = tileArt.find(k); it != tileArt.end()) return &it->second;
      return nullptr;
    };
    const std::int64_t key = spriteId.value_or(itemId);
    if (const auto* found = lookup(key)) return found;
    return key != itemId ? lookup(itemId) : nullptr;
  }
  // Art that arrives at run time (an item whose picture is shared): the
  // bytes are kept under the gid, and a sprite is made from them where the
  // gid has none yet; an existing sprite is never replaced. Bytes that do
  // not decode stay stored and leave the gid without a sprite. Returns
  // whether a sprite was made.
  bool ensureSpriteFromBytes(std::int32_t gid, const std::string& bytes);

  // The frame strips of the torches and the animated land tiles, by gid.
  struct Animation {
    std::vector<std::shared_ptr<engine::Sprite>> frames;
    double frameSeconds = 0.55;
  };
  std::unordered_map<std::int32_t, Animation> animations;
  // The frame of an animated gid at a clock, else its plain sprite.
  struct FrameAt {
    std::size_t index = 0;
    std::size_t count = 0;
  };
  [[nodiscard]] std::optional<FrameAt> animationFrame(std::int32_t gid, double seconds) const;
  [[nodiscard]] const engine::Sprite* animatedSprite(std::int32_t gid, double seconds) const;

  // Tests look inside through these.
  [[nodiscard]] std::int32_t dungeonColumns() const { return _columns; }
  [[nodiscard]] std::int32_t dungeonRows() const { return _rows; }

  // Tests look inside through these.
  // Every image path the loader reads, in its order.
  [[nodiscard]] static std::vector<std::string> imagePaths();

 private:
  std::int32_t _columns = 0;
  std::int32_t _rows = 0;
};

}  // namespace quill::client
