/*
 * Serves single recoloured sheets from a least-recently-used cache. On a miss, `get` reads the
 * sheet and its region mask as RGBA, has OutfitColorizer recolour the packed bytes and stores the
 * result converted to a premultiplied image. The list and the map of the cache describe the same
 * keys and have to change together.
 */
#include "appearance/recolored_sheets.h"

#include <QByteArray>
#include <QImage>
#include <cstring>
#include <list>
#include <unordered_map>

#include "appearance/outfit_colorizer.h"
#include "engine/cache/asset_bundle.h"
#include "engine/game/quarry.h"
#include "engine/qt/qpainter_canvas.h"

namespace quill::client {
namespace {

struct RecoloredCache {
  // `byKey` stores each key's position in this list, so a hit is moved to the front without
  // searching for it.
  std::list<std::string> order;  // most recent first
  std::unordered_map<std::string, std::pair<std::shared_ptr<engine::Image>, std::list<std::string>::iterator>> byKey;
};

RecoloredCache& recoloredCache() {
  static RecoloredCache c;
  return c;
}

// A load that throws and bytes that do not decode both give nullopt; `get` treats that as a
// failure for the sheet but as "no mask" for the mask.
std::optional<QImage> readRgba(const std::string& path) {
  try {
    const std::string bytes = engine::Quarry::bundle().load("assets/images/" + path);
    QImage image = QImage::fromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (image.isNull()) return std::nullopt;
    return image.convertToFormat(QImage::Format_RGBA8888);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Copies row by row into width * 4 bytes a row, the layout in which the colorizer computes its
// offsets. Expects an image already in a format of four bytes a pixel, as `readRgba` returns.
OutfitColorizer::Rgba bytesOf(const QImage& image) {
  OutfitColorizer::Rgba out(static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()) * 4);
  for (int y = 0; y < image.height(); ++y) {
    std::memcpy(out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width()) * 4,
                image.constScanLine(y), static_cast<std::size_t>(image.width()) * 4);
  }
  return out;
}

}  // namespace

std::shared_ptr<engine::Image> RecoloredSheets::get(const std::string& sheetPath,
                                                    const sim::CharacterPieceAppearance& appearance) {
  // The path is part of the key because the same colours may be asked for several sheets.
  const std::string key = sheetPath + "|" + OutfitColorizer::cacheKey(appearance);
  RecoloredCache& c = recoloredCache();
  if (const auto it = c.byKey.find(key); it != c.byKey.end()) {
    c.order.splice(c.order.begin(), c.order, it->second.second);
    return it->second.first;
  }
  const std::optional<QImage> sheet = readRgba(sheetPath);
  if (!sheet) return nullptr;
  std::optional<OutfitColorizer::Rgba> mask;
  if (const auto maskPath = OutfitColorizer::maskPathFor(sheetPath)) {
    // A mask of another size is no mask: the heuristic applies.
    if (const auto m = readRgba(*maskPath); m && m->size() == sheet->size()) mask = bytesOf(*m);
  }
  const OutfitColorizer::Rgba pixels =
      OutfitColorizer::recolorRgba(bytesOf(*sheet), appearance, sheet->width(), sheet->height(), mask ? &*mask : nullptr);
  // This QImage borrows `pixels`, a local buffer. The conversion to another format makes the copy
  // that the cached image keeps.
  QImage recoloured(pixels.data(), sheet->width(), sheet->height(), sheet->width() * 4, QImage::Format_RGBA8888);
  auto image = std::make_shared<engine::QtImage>(recoloured.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  c.order.push_front(key);
  c.byKey.emplace(key, std::make_pair(image, c.order.begin()));
  while (c.byKey.size() > kMaxLooks) {
    // The map entry is erased while the list node holding its key still exists. An image in use
    // elsewhere survives through its shared_ptr.
    c.byKey.erase(c.order.back());
    c.order.pop_back();
  }
  return image;
}

std::size_t RecoloredSheets::size() {
  return recoloredCache().byKey.size();
}

void RecoloredSheets::clear() {
  recoloredCache().byKey.clear();
  recoloredCache().order.clear();
}

}  // namespace quill::client
