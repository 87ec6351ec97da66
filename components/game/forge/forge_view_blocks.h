#pragma once
// The small kit the forge's screens are drawn from: the Holy Forge's codex
// and crucible, the Occultist's rite infusion and anyone who lists learned
// rites. Each block paints itself into a box of a screen that paints itself
// and says how much room it takes; a screen keeps its own taps.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "components/game/forge/forge_tweens.h"
#include "components/game/items/item_sprites.h"
#include "sim/forge/forge_costs.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::client {

// How many of the class the bag holds, over all its rows; worn gear does not count.
[[nodiscard]] std::int64_t forgeHeld(const std::vector<sim::HeadlessInventoryEntry>& bag, std::int64_t itemClassId);

// How far each tile's fill has turned to the chosen fill: it turns over
// 200 ms whenever a choice changes, and a tile seen for the first time
// starts where its choice stands. A view keeps one for its tiles, by key.
class ForgeFillTweens {
 public:
  static constexpr std::int64_t kTurnMs = 200;
  [[nodiscard]] double at(const std::string& key, bool selected, std::int64_t nowMs);
  [[nodiscard]] bool moving(std::int64_t nowMs) const;

 private:
  std::map<std::string, ForgeTween> _tweens;
};

// The fill between the plain and the chosen one, 0 to 1.
[[nodiscard]] QColor forgeChoiceFill(double chosen);

// A row of equally wide tabs, 38 high, under a dark bar with a thin rule
// below: the chosen caption in gold over a 2-high gold bar, the others in
// the hint colour. Every cell answers a tap, the chosen one too; what that
// means is the caller's.
struct ForgeTabStrip {
  static constexpr double kHeight = 38;
  [[nodiscard]] static std::vector<QRectF> cells(const QRectF& bar, std::size_t count);
  // `fill[i]`: how far cell i's fill has turned to the chosen one.
  static void paint(QPainter& p, const QRectF& bar, const std::vector<QString>& captions, std::size_t selected,
                    const std::vector<double>& fill);
};

// A look or base item to pick, 96 wide: its icon, its name on at most two
// lines and a stat line: the forged range when it offers a base item for a
// forging, the base stat when it offers a unique look.
struct ForgeLookChip {
  static constexpr double kWidth = 96;
  static constexpr double kHeight = 80;
  [[nodiscard]] static std::string key(std::int64_t classId) { return "forge-look-" + std::to_string(classId); }
  [[nodiscard]] static QString statText(std::int64_t classId, bool forged);
  static void paint(QPainter& p, const QRectF& chip, std::int64_t classId, bool selected, bool forged,
                    double fill = -1);
};

// A framed choice: an icon, a title and a line under it. Gold when chosen;
// a refused choice is drawn at 45 % (its frame stays), and still answers taps.
struct ForgeSelectTile {
  struct Look {
    bool selected = false;
    // How far the fill has turned to the chosen one; below 0: as `selected` says.
    double fill = -1;
    bool dimmed = false;
    std::int64_t iconClassId = 0;
    ItemIconMarks marks = {};
    double iconSize = 36;
    QString title;
    QString subtitle;
    QColor subtitleColor{0xC4, 0xB4, 0x9A};
  };
  static void paint(QPainter& p, const QRectF& tile, const Look& look);
};

// One learned rite as a tile that is never chosen: "{rite} (tier {tier})"
// over what it does and its land.
struct ForgeKnownRiteTile {
  static constexpr double kHeight = 50;
  [[nodiscard]] static std::string title(std::int64_t recipeId);
  [[nodiscard]] static std::string subtitle(std::int64_t recipeId);
  static void paint(QPainter& p, const QRectF& tile, std::int64_t recipeId);
  // The tile alone as a picture `width` wide, for screens drawn on a canvas.
  [[nodiscard]] static QImage picture(std::int64_t recipeId, double width, double scale = 1);
};

// What a forge action costs against what the hero has: the gold as an
// amount with its coin (red when short) and "(you have …)", then one line
// per material: its icon, its name and held / needed, red when short.
struct ForgeCostBlock {
  [[nodiscard]] static double height(const sim::ForgeCost& cost, double width);
  // Paints from the box's top left across its width; returns the height used.
  static double paint(QPainter& p, const QRectF& box, const sim::ForgeCost& cost, std::int64_t gold,
                      const std::function<std::int64_t(std::int64_t)>& held);
};

// The forge's raised action button with a flame before its label: ember
// red and white when it can be pressed, dark and muted when not.
struct ForgeActionButton {
  static void paint(QPainter& p, const QRectF& r, const QString& label, bool enabled);
};

}  // namespace quill::client
