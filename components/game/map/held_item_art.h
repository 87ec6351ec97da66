#pragma once
// The pictures hands hold, from the tile set the world shows: a weapon of
// the weapon sheets is drawn from its cell on the sheet of its forged
// material tier (so a steel blade looks steel in the hand as on the ground),
// any other item from its held art in the tile set. The world root installs
// its tile set for as long as it draws; whoever draws a hand asks here.
#include <cstdint>
#include <memory>

namespace quill::engine {
class Image;
}

namespace quill::client {

class TileSet;

class HeldItemArt {
 public:
  // Replaces the installed tile set (nullptr removes it) and forgets the
  // pictures cut from the one before.
  static void install(std::shared_ptr<const TileSet> tiles);
  // Removes the tile set only when it is still `tiles` (a later world's stays).
  static void uninstall(const TileSet* tiles);
  // The tile set installed now, if any; ground items draw from it too.
  [[nodiscard]] static std::shared_ptr<const TileSet> installedTiles();
  // None without a tile set, for an unknown item without art, and for a
  // sheet weapon whose cell lies outside its sheet.
  [[nodiscard]] static std::shared_ptr<engine::Image> imageFor(std::int64_t itemClassId);
};

}  // namespace quill::client
