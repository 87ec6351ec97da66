#pragma once
// What a character wears, as the sprite shows it: armour pieces painted over
// a ragdoll body (legs, chest, boots, helmet), or one palette-swapped chest
// garment shifted per frame onto a full-outfit sheet. The looks have compact
// text forms that cross the network in poses and loadouts, so their grammar
// is fixed; the pixel operations here are plain byte work without a toolkit.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imports/item_kind.h"
#include "imports/weapon_family.h"

namespace quill::client {

enum class ArmorLayerSlot { legs, chest, boots, helmet };
inline constexpr std::array<ArmorLayerSlot, 4> kArmorLayerSlots = {ArmorLayerSlot::legs, ArmorLayerSlot::chest,
                                                                   ArmorLayerSlot::boots, ArmorLayerSlot::helmet};

[[nodiscard]] std::string_view armorLayerSlotName(ArmorLayerSlot slot) noexcept;
[[nodiscard]] std::optional<ArmorLayerSlot> armorLayerSlotFromName(std::string_view name) noexcept;
// The item kind a slot shows: trousers, armor, boots, helmet.
[[nodiscard]] sim::ItemKind armorLayerSlotKind(ArmorLayerSlot slot) noexcept;

struct ArmorLayerLook {
  sim::ArmorSubclass subclass = sim::ArmorSubclass::light;
  std::int64_t tier = 0;     // 0..7
  std::int64_t enhance = 0;  // 0..20
  // "column.row" of a specific art cell, one or two digits each.
  std::optional<std::string> design;

  bool operator==(const ArmorLayerLook&) const = default;
  // "light:0", "heavy:7+12": the design is not part of it.
  [[nodiscard]] std::string wireId() const;
  [[nodiscard]] std::string toString() const;
  // Exactly "subclass:tier[+enhance]"; tier and enhance are clamped.
  [[nodiscard]] static std::optional<ArmorLayerLook> parse(std::string_view text);
};

class ArmorLayerSet {
 public:
  ArmorLayerSet() = default;
  explicit ArmorLayerSet(std::map<ArmorLayerSlot, ArmorLayerLook> looks) : _looks(std::move(looks)) {}

  [[nodiscard]] bool isEmpty() const { return _looks.empty(); }
  [[nodiscard]] const ArmorLayerLook* operator[](ArmorLayerSlot slot) const;
  [[nodiscard]] const std::map<ArmorLayerSlot, ArmorLayerLook>& looks() const { return _looks; }
  bool operator==(const ArmorLayerSet&) const = default;

  // "legs=armor:2,chest=heavy:7+12,chest.icon=5.3": slot entries first, in
  // slot order, then the designs in slot order.
  [[nodiscard]] std::string wireId() const;
  [[nodiscard]] std::string toString() const { return wireId(); }
  // Unknown slots, malformed looks and stray designs are dropped; text never
  // gives absent.
  [[nodiscard]] static ArmorLayerSet parse(std::string_view text);

 private:
  std::map<ArmorLayerSlot, ArmorLayerLook> _looks;
};

enum class ChestLayerTemplate { jerkin, cuirass, plate };
[[nodiscard]] std::string_view chestLayerTemplateName(ChestLayerTemplate t) noexcept;
[[nodiscard]] std::optional<ChestLayerTemplate> chestLayerTemplateFromName(std::string_view name) noexcept;

struct ChestLayerLook {
  ChestLayerTemplate layerTemplate = ChestLayerTemplate::jerkin;
  std::int64_t tier = 0;  // 0..7

  bool operator==(const ChestLayerLook&) const = default;
  [[nodiscard]] std::string wireId() const;
  [[nodiscard]] std::string toString() const { return wireId(); }
  [[nodiscard]] static std::optional<ChestLayerLook> parse(std::string_view text);
  [[nodiscard]] static std::optional<ChestLayerLook> fromArmor(const ArmorLayerLook* look);
};

// The worn item of one slot, as the layer rules need it.
struct ArmorLayerEntry {
  std::int64_t enhanceLevel = 0;
  sim::ItemKind kind = sim::ItemKind::generic;
  std::optional<sim::ArmorSubclass> subclass;
  std::int64_t materialTier = 0;
  std::optional<std::string> design;
};

struct ArmorLayerRules {
  [[nodiscard]] static std::optional<ArmorLayerLook> lookFor(ArmorLayerSlot slot,
                                                             const std::optional<ArmorLayerEntry>& entry);
  [[nodiscard]] static ArmorLayerSet setFor(
      const std::function<std::optional<ArmorLayerEntry>(ArmorLayerSlot)>& entryForSlot);
};

struct OutfitLayerRules {
  [[nodiscard]] static std::optional<ChestLayerLook> chestFor(sim::ItemKind kind,
                                                              std::optional<sim::ArmorSubclass> subclass,
                                                              std::int64_t tier);
};

// The equipment slot each layer slot shows: legs 9, chest 2, boots 10, helmet 8.
[[nodiscard]] std::int64_t armorLayerEquipmentSlot(ArmorLayerSlot slot) noexcept;

struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const PixelRect&) const = default;
  [[nodiscard]] bool isEmpty() const { return left >= right || top >= bottom; }
};

using Rgba = std::vector<std::uint8_t>;  // row-major, 4 bytes a pixel, not premultiplied

struct ArmorLayerPiece {
  std::vector<std::string> layers;  // indexed by tier
};

struct ArmorLayerTable {
  static constexpr const char* kPath = "assets/images/animations/layers/items/items.json";
  int frameWidth = 16;
  std::map<ArmorLayerSlot, std::map<sim::ArmorSubclass, ArmorLayerPiece>> pieces;
  std::map<ArmorLayerSlot, std::map<std::string, ArmorLayerPiece>> designs;

  // Absent when a value of the wrong type appears anywhere.
  [[nodiscard]] static std::optional<ArmorLayerTable> fromText(const std::string& text);
  [[nodiscard]] const ArmorLayerPiece* piece(ArmorLayerSlot slot, sim::ArmorSubclass subclass) const;
  [[nodiscard]] const ArmorLayerPiece* pieceFor(ArmorLayerSlot slot, const ArmorLayerLook& look) const;
  // "animations/layers/items/<file>" of the look's tier, or absent.
  [[nodiscard]] std::optional<std::string> sheetAsset(ArmorLayerSlot slot, const ArmorLayerLook& look) const;
};

struct ChestLayerTable {
  static constexpr const char* kPath = "assets/images/animations/layers/chest/chest_layers.json";
  int frameWidth = 16;
  std::map<ChestLayerTemplate, std::string> sheets;
  std::map<ChestLayerTemplate, std::string> paletteNames;
  std::map<std::string, std::vector<std::vector<std::uint32_t>>> palettes;
  std::map<std::string, std::vector<std::pair<int, int>>> anchors;

  [[nodiscard]] static std::optional<ChestLayerTable> fromText(const std::string& text);
  [[nodiscard]] std::optional<std::string> sheetAsset(ChestLayerTemplate t) const;
  // The sheet's own colours and the colours of the look's tier.
  [[nodiscard]] std::optional<std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>> paletteFor(
      const ChestLayerLook& look) const;
  [[nodiscard]] bool fits(const std::string& outfitId) const { return anchors.contains(outfitId); }
};

struct ChestLayerCompositor {
  // The layer's opaque pixels replace the base's, each frame shifted by its
  // anchor; nothing spills into a neighbour frame, and with a region mask the
  // body's hair stays in front of the garment.
  [[nodiscard]] static Rgba compose(const std::vector<std::pair<int, int>>& anchors, int frameWidth, int height,
                                    const Rgba& layer, const Rgba& base, int width, const Rgba* regionMask = nullptr);
  [[nodiscard]] static Rgba paletteSwap(const Rgba& pixels, const std::vector<std::uint32_t>& from,
                                        const std::vector<std::uint32_t>& to);
  // The union over all frames of the opaque pixels, in frame-local pixels.
  [[nodiscard]] static PixelRect pixelBounds(const Rgba& pixels, int frameWidth, int frameHeight, int width,
                                             int height);
};

}  // namespace quill::client
