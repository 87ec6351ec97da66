#pragma once
// The sheets of a character wearing armour: a ragdoll body in the look's
// colours dressed with the worn pieces, or, for the story bodies without a
// ragdoll, their own outfit with the chest garment of the worn armour. Made
// once per (look, armour) and shared; other players' looks arrive from
// peers, so only the most recent `kMaxLooks` are kept.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "appearance/armor_layers.h"
#include "sim/appearance/character_piece_appearance.h"

namespace quill::sim {
struct HeadlessInventoryEntry;
}

namespace quill::engine {
class Image;
}

namespace quill::client {

class CharacterSheets;

// The two layer tables, read once per process; a table that failed to load
// stays absent until restart rather than being read again every frame.
struct ArmorLayerSheets {
  [[nodiscard]] static const std::optional<ArmorLayerTable>& table();
  // The body with every worn piece of the set whose sheet fits it painted
  // over it, later slots covering earlier ones; the body itself when none
  // applied. `bounds` has the frame-local pixel bounds of each piece.
  struct Dressed {
    Rgba body;
    std::map<ArmorLayerSlot, PixelRect> bounds;
    // Each applied piece's own sheet, for the glow of its enhancement.
    std::map<ArmorLayerSlot, Rgba> pieces;
  };
  [[nodiscard]] static Dressed dress(const ArmorLayerSet& set, const Rgba& body, int width, int height);
};

struct ChestLayerSheets {
  [[nodiscard]] static const std::optional<ChestLayerTable>& table();
  [[nodiscard]] static std::optional<Rgba> dress(const ChestLayerLook& look, const Rgba& body, int width, int height,
                                                 const std::string& outfitAsset, const std::string& outfitId);
};

// The armour layers of worn equipment (slots 9, 2, 10 and 8), from the item
// catalog's kind and subclass and the item's tier and enhancement.
struct EquipmentArmorLayers {
  [[nodiscard]] static ArmorLayerSet of(const std::map<std::int64_t, sim::HeadlessInventoryEntry>& equipment);
};

class LayeredCharacterSheets {
 public:
  static constexpr std::size_t kMaxLooks = 64;

  // "colour key|-" without armour, "colour key|<set wire id>" with it.
  [[nodiscard]] static std::string key(const sim::CharacterPieceAppearance& appearance,
                                       const std::optional<ArmorLayerSet>& armor);
  // Sheets ready to paint, or null when the body could not be read (the
  // caller keeps what it drew before).
  [[nodiscard]] static std::shared_ptr<CharacterSheets> load(const sim::CharacterPieceAppearance& appearance,
                                                             const std::optional<ArmorLayerSet>& armor);
  [[nodiscard]] static std::size_t size();
  static void clear();
};

}  // namespace quill::client
