#include "components/game/items/item_sprites.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <QRectF>
#include <QtDebug>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

#include "components/game/effects/upgrade_glow_painter.h"
#include "components/game/items/wand_infusion.h"
#include "imports/item_catalog.h"
#include "sim/items/currency.h"
#include "sim/progression/weapon_upgrade.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::client {
namespace {

constexpr int kCell = 16;

std::string& folder() {
  static std::string f = ".";
  return f;
}

// The coin strip of a currency pile's metal; none for any other class.
std::optional<std::string> coinStripFor(std::int64_t classId) {
  const std::optional<sim::CurrencyMetal> metal = sim::currencyMetalOf(classId);
  if (!metal) return std::nullopt;
  switch (*metal) {
    case sim::CurrencyMetal::gold:
      return "animations/currency/gold.png";
    case sim::CurrencyMetal::platinum:
      return "animations/currency/platinum.png";
    case sim::CurrencyMetal::crystal:
      return "animations/currency/crystal.png";
  }
  return std::nullopt;
}

std::string itemFile(std::int64_t id) { return "items/" + std::to_string(id) + ".png"; }

struct Cache {
  // Whole files, read once each.
  std::map<std::string, QImage> files;
  // Cut icons by class and tier (-1: no tier given).
  std::map<std::pair<std::int64_t, std::int64_t>, QImage> icons;
  std::size_t loads = 0;
};

Cache& cache() {
  static Cache c;
  return c;
}

const QImage& fileImage(const std::string& path) {
  Cache& c = cache();
  auto it = c.files.find(path);
  if (it == c.files.end()) {
    ++c.loads;
    QImage image(QString::fromStdString(folder() + "/assets/images/" + path));
    if (!image.isNull()) image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    it = c.files.emplace(path, std::move(image)).first;
  }
  return it->second;
}

bool fileExists(const std::string& path) {
  if (cache().files.contains(path)) return !cache().files.at(path).isNull();
  return QFileInfo::exists(QString::fromStdString(folder() + "/assets/images/" + path));
}

// Fits a picture of that size into the box, whole and centred, as large as
// the box allows; its pixels are drawn without smoothing by the callers.
QRectF containFit(const QRectF& box, QSizeF size) {
  if (size.isEmpty() || box.isEmpty()) return {};
  const double scale = std::min(box.width() / size.width(), box.height() / size.height());
  const QSizeF fitted = size * scale;
  return {box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2, fitted.width(),
          fitted.height()};
}

}  // namespace

ItemIconPick pickItemIcon(std::int64_t itemClassId, std::optional<std::int64_t> materialTier,
                          const std::function<bool(const std::string&)>& exists) {
  const auto has = [&](const std::string& path) { return exists && exists(path); };
  if (const auto strip = coinStripFor(itemClassId); strip && has(*strip)) {
    return {ItemIconSource::coin, *strip, 0, 0};
  }
  const sim::ItemData* item = sim::ItemImport::byId(itemClassId);
  const auto sheetCell = [&](std::int64_t tier) -> std::optional<ItemIconPick> {
    if (item == nullptr || !item->usesWeaponSheet()) return std::nullopt;
    const std::string sheet(sim::WeaponUpgrade::sheetForTier(sim::WeaponUpgrade::clampTier(tier)));
    if (!has(sheet)) return std::nullopt;
    return ItemIconPick{ItemIconSource::weaponSheet, sheet, static_cast<int>(*item->resolvedWeaponSheetCol()) * kCell,
                        static_cast<int>(*item->resolvedWeaponSheetRow()) * kCell};
  };
  // A forged tier shows that tier's metal, whatever the class's own picture.
  if (materialTier) {
    if (auto cell = sheetCell(*materialTier)) return *cell;
  }
  // The class's own picture: a sprite id of its own first, then the class id.
  std::vector<std::int64_t> candidates;
  if (item == nullptr) {
    candidates = {itemClassId};
  } else {
    const std::int64_t sprite = item->spriteId != 0 ? item->spriteId : item->id;
    candidates = sprite == itemClassId ? std::vector<std::int64_t>{itemClassId, item->id}
                                       : std::vector<std::int64_t>{sprite, itemClassId, item->id};
  }
  for (const std::int64_t id : candidates) {
    if (has(itemFile(id))) return {ItemIconSource::itemFile, itemFile(id), 0, 0};
  }
  if (auto cell = sheetCell(0)) return *cell;
  if (item != nullptr && item->spriteAsset && !item->spriteAsset->empty() && has(*item->spriteAsset)) {
    return {ItemIconSource::asset, *item->spriteAsset, 0, 0};
  }
  return {};
}

BagItemIcon bagItemIcon(const sim::HeadlessInventoryEntry& row) {
  BagItemIcon icon;
  icon.artClassId = row.craft && row.craft->look > 0 ? row.craft->look : row.itemClassId;
  icon.marks.enhanceLevel = row.enhanceLevel;
  if (row.materialTier > 0) icon.marks.materialTier = row.materialTier;
  const sim::ItemData* item = sim::ItemImport::byId(row.itemClassId);
  if (item != nullptr && item->kind == sim::ItemKind::weapon && item->manaPerShot >= 1) {
    const sim::DamageElement element =
        row.attackElement ? sim::damageElementFromName(*row.attackElement)
                          : item->attackElement.value_or(sim::DamageElement::physical);
    icon.marks.elementGlow = element;
  }
  return icon;
}

void ItemSprites::setDataFolder(std::string f) {
  if (f == folder()) return;
  folder() = std::move(f);
  // Pictures of another folder are not these.
  cache().files.clear();
  cache().icons.clear();
}

const std::string& ItemSprites::dataFolder() { return folder(); }

double ItemSprites::pulsePhase(std::int64_t elapsedMs) {
  const std::int64_t into = ((elapsedMs % kPulseMs) + kPulseMs) % kPulseMs;
  return 8 * std::numbers::pi * static_cast<double>(into) / kPulseMs;
}

std::size_t ItemSprites::loadsSoFar() { return cache().loads; }

const QImage& ItemSprites::image(std::int64_t itemClassId, std::optional<std::int64_t> materialTier) {
  Cache& c = cache();
  const std::pair key{itemClassId, materialTier.value_or(-1)};
  if (const auto it = c.icons.find(key); it != c.icons.end()) return it->second;
  const ItemIconPick pick = pickItemIcon(itemClassId, materialTier, fileExists);
  QImage icon;
  if (pick.source != ItemIconSource::none) {
    const QImage& whole = fileImage(pick.path);
    // The file is there (the pick asked): a coin strip that does not decode
    // is a broken pack, not a missing picture. Said once, as the icon is kept.
    if (whole.isNull() && pick.source == ItemIconSource::coin) {
      qWarning().noquote() << QString::fromStdString("Failed to decode currency animation " + pick.path);
    }
    if (!whole.isNull()) {
      // Sheets and strips give one cell; a single picture is kept whole.
      const bool cut = pick.source == ItemIconSource::coin || pick.source == ItemIconSource::weaponSheet;
      icon = cut ? whole.copy(pick.cellX, pick.cellY, kCell, kCell) : whole;
    }
  }
  return c.icons.emplace(key, std::move(icon)).first->second;
}

bool ItemSprites::isUniqueClassId(std::int64_t itemClassId) {
  const sim::ItemData* item = sim::ItemImport::byId(itemClassId);
  return item != nullptr && item->unique;
}

void ItemSprites::paint(QPainter& painter, const QRectF& box, std::int64_t itemClassId, const ItemIconMarks& marks) {
  const QImage& picture = image(itemClassId, marks.materialTier);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // The element's glow lies beneath everything else: the halo and the
  // picture are laid over it.
  if (marks.elementGlow && *marks.elementGlow != sim::DamageElement::physical) {
    const auto element = static_cast<DamageElement>(static_cast<int>(*marks.elementGlow));
    const double radius = 0.46 * std::min(box.width(), box.height());
    QRadialGradient glow(box.center(), radius);
    for (const double f : {0.0, 0.5, 1.0}) {
      const std::uint32_t argb = WandInfusion::glowColor(element, WandInfusion::glowAlphaAt(f));
      glow.setColorAt(f, QColor::fromRgba(argb));
    }
    painter.fillRect(box, glow);
  }
  if (marks.unique.value_or(isUniqueClassId(itemClassId))) {
    // A crimson halo behind a unique item.
    const double radius = 0.6 * std::min(box.width(), box.height());
    QRadialGradient halo(box.center(), radius);
    halo.setColorAt(0, QColor(0xD8, 0x40, 0x5A, static_cast<int>(0.38 * 255)));
    halo.setColorAt(0.55, QColor(0xD8, 0x40, 0x5A, static_cast<int>(0.14 * 255)));
    halo.setColorAt(1, QColor(0xD8, 0x40, 0x5A, 0));
    painter.fillRect(box, halo);
  }
  if (!picture.isNull()) {
    const QRectF fitted = containFit(box, QSizeF(picture.size()));
    if (marks.enhanceLevel >= 1) {
      // The pulse turns four times a cycle: phase / 8π of the glow's own clock.
      const double t = marks.phase / (8 * std::numbers::pi) * (kPulseMs / 1000.0);
      UpgradeGlowPainter::paintWeaponWithGlow(painter, fitted, marks.enhanceLevel, picture, t, box);
    } else {
      painter.drawImage(fitted, picture);
    }
  }
  painter.restore();
}

void ItemSprites::paintGoldCoin(QPainter& painter, const QRectF& box) {
  const QImage& coin = image(kGoldPileClassId);
  if (coin.isNull()) return;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(containFit(box, QSizeF(coin.size())), coin);
  painter.restore();
}

}  // namespace quill::client
