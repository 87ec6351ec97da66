/*
 * Turns a character's look and worn armour into ready-to-paint sheets and keeps the results in a
 * process-wide cache that drops the least recently used look. A request goes through `load`, which
 * builds the key, tries the cache, and otherwise reads the body from the asset bundle, recolours
 * it, paints garments over it and converts it for painting. All pixel work is done on tightly
 * packed, non-premultiplied RGBA buffers, and the conversion to the premultiplied format comes
 * last. A missing body gives null, while a missing mask, table or garment just leaves that step
 * out.
 */
#include "appearance/layered_character_sheets.h"

#include <QByteArray>
#include <QImage>
#include <cstring>
#include <list>
#include <unordered_map>

#include "appearance/character_sheets.h"
#include "appearance/outfit_colorizer.h"
#include "engine/cache/asset_bundle.h"
#include "engine/game/quarry.h"
#include "engine/qt/qpainter_canvas.h"
#include "imports/item_catalog.h"
#include "sim/appearance/character_piece_catalog.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::client {
namespace {

struct Pixels {
  Rgba bytes;
  int width = 0;
  int height = 0;
};

// Decodes an image of the bundle into packed RGBA. A load that throws and bytes that Qt cannot
// decode (a null QImage) both end as nullopt, so callers have one failure to handle.
std::optional<Pixels> readPixels(const std::string& imagePath) {
  try {
    const std::string bytes = engine::Quarry::bundle().load("assets/images/" + imagePath);
    QImage image = QImage::fromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (image.isNull()) return std::nullopt;
    // The recolouring and compositing below index bytes as R, G, B, A, so whatever format the file
    // decoded to is brought to that order first.
    image = image.convertToFormat(QImage::Format_RGBA8888);
    Pixels p{Rgba(static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()) * 4),
             image.width(), image.height()};
    // Rows go through `constScanLine` one at a time, so the buffer is packed at width * 4 bytes a
    // row whatever stride QImage uses. A 2x3 image gives 24 bytes, with row 1 starting at byte 8.
    for (int y = 0; y < image.height(); ++y) {
      std::memcpy(p.bytes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width()) * 4,
                  image.constScanLine(y), static_cast<std::size_t>(image.width()) * 4);
    }
    return p;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> readText(const char* path) {
  try {
    return engine::Quarry::bundle().load(path);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The outfit sheet in the look's colours, through its region mask when one
// of its size exists.
std::optional<Pixels> recoloured(const std::string& outfitAsset, const sim::CharacterPieceAppearance& look,
                                 std::optional<Rgba>* maskOut = nullptr) {
  std::optional<Pixels> sheet = readPixels(outfitAsset);
  if (!sheet) return std::nullopt;
  std::optional<Rgba> mask;
  if (const auto maskPath = OutfitColorizer::maskPathFor(outfitAsset)) {
    // Width and height are compared, not the byte count: a 100x50 and a 50x100 image both hold
    // 20000 bytes, but the same index would mean different pixels.
    if (auto m = readPixels(*maskPath); m && m->width == sheet->width && m->height == sheet->height) {
      mask = std::move(m->bytes);
    }
  }
  if (OutfitColorizer::hasColors(look)) {
    sheet->bytes = OutfitColorizer::recolorRgba(sheet->bytes, look, sheet->width, sheet->height, mask ? &*mask : nullptr);
  }
  if (maskOut != nullptr) *maskOut = std::move(mask);
  return sheet;
}

// The first QImage only borrows the bytes of `p`. Converting to a different format allocates new
// pixels, and that is what lets the returned sheets outlive `p`.
std::shared_ptr<CharacterSheets> sheetsOf(const std::string& path, const Pixels& p) {
  QImage image(p.bytes.data(), p.width, p.height, p.width * 4, QImage::Format_RGBA8888);
  auto sheets = std::make_shared<CharacterSheets>(std::vector<std::string>{path});
  sheets->setImages({std::make_shared<engine::QtImage>(image.convertToFormat(QImage::Format_ARGB32_Premultiplied))});
  return sheets;
}

// Every key in `order` has exactly one entry in `byKey`, which holds the list position of that
// key. List iterators survive splices and insertions, so a hit can be moved to the front without a
// search. Change both containers together.
struct Cache {
  std::list<std::string> order;  // most recent first
  std::unordered_map<std::string, std::pair<std::shared_ptr<CharacterSheets>, std::list<std::string>::iterator>> byKey;
};

Cache& cache() {
  static Cache c;
  return c;
}

// The character's own outfit, recoloured first and dressed second, so the look's colours do not
// touch the garment. A chest garment that does not apply leaves the recoloured outfit as it is; an
// outfit that cannot be read gives null.
std::shared_ptr<CharacterSheets> loadOutfit(const sim::CharacterPieceAppearance& appearance,
                                            const std::optional<ChestLayerLook>& chest) {
  const sim::CharacterPieceSet* outfit = sim::fixedOutfit(appearance);
  if (outfit == nullptr) {
    // Four piece sheets: no recolouring and no chest garment apply.
    auto sheets = std::make_shared<CharacterSheets>(characterSheetPaths(appearance));
    sheets->load();
    return sheets;
  }
  const std::string path(outfit->outfitAsset);
  std::optional<Pixels> body = recoloured(path, appearance);
  if (!body) return nullptr;
  if (chest) {
    if (auto dressed = ChestLayerSheets::dress(*chest, body->bytes, body->width, body->height, path,
                                               std::string(outfit->id))) {
      body->bytes = std::move(*dressed);
    }
  }
  return sheetsOf(path, *body);
}

// Picks between two ways of dressing. With armour and a ragdoll for this look, all armour slots
// are painted over the ragdoll body; otherwise the look keeps its own outfit and at most the chest
// armour shows.
std::shared_ptr<CharacterSheets> loadUncached(const sim::CharacterPieceAppearance& appearance,
                                              const std::optional<ArmorLayerSet>& armor) {
  const std::optional<sim::CharacterPieceAppearance> ragdoll =
      armor ? sim::ragdollAppearance(appearance) : std::nullopt;
  if (!ragdoll) {
    return loadOutfit(appearance,
                      armor ? ChestLayerLook::fromArmor((*armor)[ArmorLayerSlot::chest]) : std::nullopt);
  }
  const sim::CharacterPieceSet* set = sim::fixedOutfit(*ragdoll);
  // Without a fixed outfit the path stays empty, which skips the read and ends in the same null as
  // an unreadable body.
  const std::string path = set != nullptr ? std::string(set->outfitAsset) : std::string();
  std::optional<Pixels> body = path.empty() ? std::nullopt : recoloured(path, *ragdoll);
  if (!body) return nullptr;
  ArmorLayerSheets::Dressed dressed = ArmorLayerSheets::dress(*armor, body->bytes, body->width, body->height);
  // The dressed body has to replace the bare one before `sheetsOf` converts it, since the
  // conversion takes a snapshot of the bytes.
  body->bytes = std::move(dressed.body);
  std::shared_ptr<CharacterSheets> sheets = sheetsOf(path, *body);
  std::vector<CharacterSheets::WornPiece> worn;
  for (const ArmorLayerSlot slot : kArmorLayerSlots) {
    const auto piece = dressed.pieces.find(slot);
    const ArmorLayerLook* look = (*armor)[slot];
    // Only an enhanced piece glows: the sheets of the rest are not kept.
    if (piece == dressed.pieces.end() || look == nullptr || look->enhance < 1) continue;
    // Uses the body's width and height for the piece, which holds because `dress` keeps just the
    // pieces whose size equals the body's. As in `sheetsOf`, the conversion makes the copy that
    // outlives `dressed`.
    const QImage image(piece->second.data(), body->width, body->height, body->width * 4, QImage::Format_RGBA8888);
    worn.push_back(CharacterSheets::WornPiece{
        .slot = slot,
        .enhance = look->enhance,
        .image = std::make_shared<engine::QtImage>(image.convertToFormat(QImage::Format_ARGB32_Premultiplied)),
        .bounds = dressed.bounds[slot]});
  }
  sheets->setPieces(std::move(worn));
  return sheets;
}

}  // namespace

// The lambda runs on the first call. A file that cannot be read and a text that cannot be parsed
// both leave the table absent, and `dress` then returns the body unchanged.
const std::optional<ArmorLayerTable>& ArmorLayerSheets::table() {
  static const std::optional<ArmorLayerTable> t = [] {
    const auto text = readText(ArmorLayerTable::kPath);
    return text ? ArmorLayerTable::fromText(*text) : std::nullopt;
  }();
  return t;
}

// Starts from a copy of the body and feeds the result of one slot into the next, so the order of
// `kArmorLayerSlots` is the paint order. A slot that is empty, has no sheet or cannot be read is
// skipped without affecting the others. `bounds` and `pieces` are filled together, so a slot found
// in one is also in the other.
ArmorLayerSheets::Dressed ArmorLayerSheets::dress(const ArmorLayerSet& set, const Rgba& body, int width, int height) {
  Dressed out{body, {}};
  const auto& t = table();
  if (set.isEmpty() || !t) return out;
  for (const ArmorLayerSlot slot : kArmorLayerSlots) {
    const ArmorLayerLook* look = set[slot];
    if (look == nullptr) continue;
    const auto asset = t->sheetAsset(slot, *look);
    if (!asset) continue;
    // A piece of another size than the body would be drawn out of place:
    // that slot is left bare.
    const auto piece = readPixels(*asset);
    if (!piece || piece->width != width || piece->height != height) continue;
    out.body = ChestLayerCompositor::compose({}, t->frameWidth, height, piece->bytes, out.body, width);
    out.bounds[slot] = ChestLayerCompositor::pixelBounds(piece->bytes, t->frameWidth, kSheetFrameHeight, width, height);
    out.pieces[slot] = piece->bytes;
  }
  return out;
}

const std::optional<ChestLayerTable>& ChestLayerSheets::table() {
  static const std::optional<ChestLayerTable> t = [] {
    const auto text = readText(ChestLayerTable::kPath);
    return text ? ChestLayerTable::fromText(*text) : std::nullopt;
  }();
  return t;
}

// Returns the dressed body, or nullopt as soon as one requirement fails: the table, an outfit it
// fits, a sheet, a palette, or a garment of the body's size. The region mask is optional and goes
// to the compositor as null when it is absent or of another size.
std::optional<Rgba> ChestLayerSheets::dress(const ChestLayerLook& look, const Rgba& body, int width, int height,
                                            const std::string& outfitAsset, const std::string& outfitId) {
  const auto& t = table();
  if (!t || !t->fits(outfitId)) return std::nullopt;
  const auto asset = t->sheetAsset(look.layerTemplate);
  const auto palette = t->paletteFor(look);
  if (!asset || !palette) return std::nullopt;
  const auto chest = readPixels(*asset);
  if (!chest || chest->width != width || chest->height != height) return std::nullopt;
  std::optional<Rgba> mask;
  if (const auto maskPath = OutfitColorizer::maskPathFor(outfitAsset)) {
    if (auto m = readPixels(*maskPath); m && m->width == width && m->height == height) mask = std::move(m->bytes);
  }
  // Colours are swapped on the garment alone, before it is merged; doing it afterwards would also
  // change body pixels that happen to share a palette colour.
  const Rgba swapped = ChestLayerCompositor::paletteSwap(chest->bytes, palette->first, palette->second);
  return ChestLayerCompositor::compose(t->anchors.at(outfitId), t->frameWidth, height, swapped, body, width,
                                       mask ? &*mask : nullptr);
}

ArmorLayerSet EquipmentArmorLayers::of(const std::map<std::int64_t, sim::HeadlessInventoryEntry>& equipment) {
  // The rules ask for one slot at a time. An empty slot, a class id of zero or less and an id the
  // item catalog does not know all answer nullopt, so such a slot counts as unarmoured.
  return ArmorLayerRules::setFor([&equipment](ArmorLayerSlot slot) -> std::optional<ArmorLayerEntry> {
    const auto it = equipment.find(armorLayerEquipmentSlot(slot));
    if (it == equipment.end() || it->second.itemClassId <= 0) return std::nullopt;
    const sim::ItemData* item = sim::ItemImport::byId(it->second.itemClassId);
    if (item == nullptr) return std::nullopt;
    return ArmorLayerEntry{.enhanceLevel = it->second.enhanceLevel,
                           .kind = item->kind,
                           .subclass = item->armorSubclass,
                           .materialTier = it->second.materialTier};
  });
}

// No armour ("-") and a present but empty set get different keys because they can draw different
// bodies: a present set selects the ragdoll where the look has one.
std::string LayeredCharacterSheets::key(const sim::CharacterPieceAppearance& appearance,
                                        const std::optional<ArmorLayerSet>& armor) {
  return OutfitColorizer::cacheKey(appearance) + "|" + (armor ? armor->wireId() : std::string("-"));
}

std::shared_ptr<CharacterSheets> LayeredCharacterSheets::load(const sim::CharacterPieceAppearance& appearance,
                                                              const std::optional<ArmorLayerSet>& armor) {
  const std::string k = key(appearance, armor);
  Cache& c = cache();
  if (const auto it = c.byKey.find(k); it != c.byKey.end()) {
    // Moves the key's node to the front. Splicing keeps the iterator stored in `byKey` valid, so
    // the map entry needs no update.
    c.order.splice(c.order.begin(), c.order, it->second.second);
    return it->second.first;
  }
  auto sheets = loadUncached(appearance, armor);
  // A look that could not be read is not remembered: a later request tries again.
  if (sheets == nullptr) return nullptr;
  c.order.push_front(k);
  c.byKey.emplace(k, std::make_pair(sheets, c.order.begin()));
  // With a limit of 64, the 65th look pushes out the one at the back; the new key sits at the
  // front and is not the victim. The map entry goes first because its key is read from the list
  // node that `pop_back` destroys. Sheets still held by a caller live on through their shared_ptr.
  while (c.byKey.size() > kMaxLooks) {
    c.byKey.erase(c.order.back());
    c.order.pop_back();
  }
  return sheets;
}

std::size_t LayeredCharacterSheets::size() {
  return cache().byKey.size();
}

// Empties both halves of the cache. Sheets already handed out stay valid, and the layer tables are
// not read again.
void LayeredCharacterSheets::clear() {
  cache().byKey.clear();
  cache().order.clear();
}

}  // namespace quill::client
