#pragma once
// One saved character as the client keeps it: identity, display name, look,
// two time stamps and the sheet. Solo characters live only in this form in
// the encrypted local store; a server character becomes one when played.
#include <cstdint>
#include <string>

#include "save/character_world_state.h"
#include "sim/appearance/character_piece_appearance.h"

namespace quill::client {

struct CharacterSave {
  std::string id;
  std::string name;
  std::int64_t spriteId = 45;
  sim::CharacterPieceAppearance appearance;
  sim::Timestamp createdAt{};
  sim::Timestamp lastPlayedAt{};
  CharacterWorldState world;

  bool operator==(const CharacterSave&) const = default;

  struct NewOptions {
    sim::GameDifficulty difficulty = sim::GameDifficulty::normal;
    std::int64_t dropRateMultiplier = 1;
    std::int64_t startingWeaponIndex = 0;
    std::int64_t xpMultiplier = 1;
  };
  // The caller has checked the name. `now` is the creation time in UTC.
  [[nodiscard]] static CharacterSave createNew(const std::string& name, const sim::CharacterPieceAppearance& appearance,
                                               const NewOptions& options, sim::Timestamp now);
  // Throws SheetFormatError for a record that is not a save.
  [[nodiscard]] static CharacterSave fromJson(const SheetJson& json);
  [[nodiscard]] SheetJson toJson() const;
  // Brings the look within what the outfit progress allows; true when it changed.
  bool normalizeOutfits();
};

// Milliseconds since the epoch, "_", the microsecond part (0 to 999).
[[nodiscard]] std::string characterSaveIdFor(sim::Timestamp now);
[[nodiscard]] sim::Timestamp utcNow();

}  // namespace quill::client
