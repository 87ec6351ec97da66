#pragma once
// The Appearance tab without a window: the six colour rows of the hero's
// outfit, the colour dialog that picks one (palette, hue, saturation and
// value, "Use original" and "Apply") and `applyAppearance`, which lets a
// look the hero may wear go to the world once and into the save.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "appearance/outfit_colorizer.h"
#include "sim/appearance/character_piece_appearance.h"
#include "sim/appearance/character_piece_catalog.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {
struct OutfitProgress;
}

namespace quill::client {

// The rows, top to bottom: Hair, Eyes, Skin, Shirt, Trousers, Shoes.
inline constexpr std::array<sim::OutfitColorRegion, 6> kAppearanceRows{
    sim::OutfitColorRegion::hair, sim::OutfitColorRegion::eyes,  sim::OutfitColorRegion::skin,
    sim::OutfitColorRegion::robe, sim::OutfitColorRegion::decal, sim::OutfitColorRegion::shoes};

[[nodiscard]] std::string regionRowLabel(sim::OutfitColorRegion region);  // "Hair", "Shirt", ...
[[nodiscard]] std::string regionDialogTitle(sim::OutfitColorRegion region);
[[nodiscard]] std::string regionKeyName(sim::OutfitColorRegion region);  // "hair", "robe", ...
[[nodiscard]] const std::vector<std::int64_t>& regionPalette(sim::OutfitColorRegion region);
[[nodiscard]] std::optional<std::int64_t> regionColorOf(const sim::CharacterPieceAppearance& look,
                                                        sim::OutfitColorRegion region);
// "Original", or "H 42 deg  S 80%  V 60%".
[[nodiscard]] std::string colorRowText(std::optional<std::int64_t> color);
[[nodiscard]] Hsv hsvOfRgb(std::int64_t rgb);
[[nodiscard]] std::int64_t rgbOfHsv(const Hsv& hsv);
// The whole number nearest, halves away from zero.
[[nodiscard]] std::int64_t roundHalfAway(double v);

// The colour dialog of one region: its only state is the colour being chosen.
class AppearanceColorDialogState {
 public:
  static constexpr std::int64_t kUseOriginal = -1;
  AppearanceColorDialogState(sim::OutfitColorRegion region, std::optional<std::int64_t> initial);
  [[nodiscard]] sim::OutfitColorRegion region() const { return _region; }
  [[nodiscard]] const Hsv& hsv() const { return _hsv; }
  void setHsv(Hsv hsv);
  // One component moved, clamped to its slider: 0 hue (0-360), 1 saturation, 2 value (0-1).
  void setComponent(int index, double value);
  void pickPreset(std::int64_t rgb) { setHsv(hsvOfRgb(rgb)); }
  [[nodiscard]] std::int64_t rgb() const { return rgbOfHsv(_hsv); }
  [[nodiscard]] bool highlights(std::int64_t preset) const { return rgb() == preset; }
  [[nodiscard]] std::string sliderText(int index) const;  // "Hue: 42 deg"

 private:
  sim::OutfitColorRegion _region;
  Hsv _hsv;
};


[[nodiscard]] bool anyOutfitColorSet(const sim::CharacterPieceAppearance& look);
// Body, face and hair kept, every colour cleared.
[[nodiscard]] sim::CharacterPieceAppearance withoutColors(const sim::CharacterPieceAppearance& look);
[[nodiscard]] sim::SetAppearanceIntent appearanceIntentOf(const std::string& actorId,
                                                          const sim::CharacterPieceAppearance& look);

struct AppearancePorts {
  // The hero's outfits, for the wear check.
  std::function<const sim::OutfitProgress*()> outfits;
  // Sends an intent to the world; false when it could not leave.
  std::function<bool(const sim::SimIntent&)> submit;
  std::function<std::string()> actorId;
  // Shows the look on the hero at once, without waiting for the world.
  std::function<void(const sim::CharacterPieceAppearance&)> showLocally;
  // Writes the save; the look is already in the hero it captures, so the
  // save sends nothing to the world again.
  std::function<void()> persist;
};
// Applies a look the hero may wear: one intent, the local look and a save.
// False for a look the hero may not wear: nothing is sent, changed or saved.
bool applyAppearance(const AppearancePorts& ports, const sim::CharacterPieceAppearance& current,
                     const sim::CharacterPieceAppearance& look);

}  // namespace quill::client
