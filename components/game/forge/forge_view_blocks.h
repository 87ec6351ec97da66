#pragma once
// The small kit the forge's screens are drawn from: the Holy Forge's codex
// and crucible, the Occultist's rite infusion and anyone who lists learned
// rites. Each block paints itself into a box of a screen that paints itself
// and says how much room it takes; a screen keeps its own taps.
#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "components/game/items/item_sprites.h"
#include "sim/forge/forge_costs.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::client {

// How many of the class the bag holds, over all its rows; worn gear does not count.
[[nodiscard]] std::int64_t forgeHeld(const std::vector<sim::HeadlessInventoryEntry>& bag, std::int64_t itemClassId);

// A framed choice: an icon, a title and a line under it. Gold when chosen;
// a refused choice is drawn at 45 % (its frame stays), and still answers taps.
struct ForgeSelectTile {
  struct Look {
    bool selected = false;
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
