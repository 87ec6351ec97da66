#pragma once
// Where an item's icon comes from, and the icon drawn with its marks. The art
// lies in several places: the coin strips for the currency piles, one 16 x 16
// picture per item class under "items/", the weapon sheets (one per material
// tier, 16 x 16 cells) and pictures a definition names itself. The choice is
// made in a fixed order and kept Qt-free; the pictures are read once per
// process and shared by every screen, since grids ask for icons on every
// paint. Icons are pixel art: drawn without smoothing, the whole picture
// fitted in its box.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "imports/damage_element.h"

namespace quill::sim {
struct HeadlessInventoryEntry;
}  // namespace quill::sim

class QImage;
class QPainter;
class QRectF;

namespace quill::client {

enum class ItemIconSource { none, coin, itemFile, weaponSheet, asset };

struct ItemIconPick {
  ItemIconSource source = ItemIconSource::none;
  // Relative to "assets/images/".
  std::string path;
  // The 16 x 16 cell's place in the picture (the first cell for the others).
  int cellX = 0;
  int cellY = 0;
  bool operator==(const ItemIconPick&) const = default;
};

// The picture an item class shows, given which files exist (paths relative
// to "assets/images/"). A material tier picks that tier's weapon sheet cell
// for a sheet weapon; without one the class's own picture comes first.
[[nodiscard]] ItemIconPick pickItemIcon(std::int64_t itemClassId, std::optional<std::int64_t> materialTier,
                                        const std::function<bool(const std::string&)>& exists);

struct ItemIconMarks {
  std::optional<std::int64_t> materialTier;
  std::int64_t enhanceLevel = 0;
  // None: the class's own flag decides.
  std::optional<bool> unique;
  std::optional<sim::DamageElement> elementGlow;
  // The enhancement glow's pulse, in radians (it turns 8π over a cycle).
  double phase = 0;
};

// How a bag row shows itself on the screens that pick from the bag (the
// salvage machine, the merchant's sell pane): the crafted look's picture
// when it has one, its forged tier's metal, its enhancement, and for a
// weapon that spends mana a shot (a wand) the glow of its element, so a
// fire wand is told from an ice wand of the same class at a glance.
struct BagItemIcon {
  std::int64_t artClassId = 0;
  ItemIconMarks marks;
};
[[nodiscard]] BagItemIcon bagItemIcon(const sim::HeadlessInventoryEntry& row);

class ItemSprites {
 public:
  // The folder that holds "assets/"; set once by the game screen.
  static void setDataFolder(std::string folder);
  [[nodiscard]] static const std::string& dataFolder();
  // The icon's picture, cut to its cell; a null image when there is none.
  [[nodiscard]] static const QImage& image(std::int64_t itemClassId,
                                           std::optional<std::int64_t> materialTier = std::nullopt);
  [[nodiscard]] static bool isUniqueClassId(std::int64_t itemClassId);
  // Draws the icon fitted into the box, with the unique halo, the element
  // glow and the enhancement pulse; nothing when the class has no picture.
  static void paint(QPainter& painter, const QRectF& box, std::int64_t itemClassId, const ItemIconMarks& marks = {});
  // The gold coin alone (the icon of a gold pile).
  static void paintGoldCoin(QPainter& painter, const QRectF& box);

  static constexpr std::int64_t kGoldPileClassId = 2151;
  static constexpr int kPulseMs = 4570;
  // The enhancement pulse's phase for a screen's clock: it turns 8π over
  // every kPulseMs, so an enhanced item breathes while it is shown.
  [[nodiscard]] static double pulsePhase(std::int64_t elapsedMs);

  // Tests look inside through these.
  // How many pictures were read from files so far (the cache's own count).
  [[nodiscard]] static std::size_t loadsSoFar();

};

}  // namespace quill::client
