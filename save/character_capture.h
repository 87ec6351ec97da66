#pragma once
// The live hero of a local world and its sheet: the capture builds a sheet
// from the hero (the save session writes it back to the store), the restore
// puts a sheet into the hero when a world loads, repairing what older saves
// can hold.
#include <cstdint>
#include <optional>

#include "save/character_save.h"

namespace quill::sim {
class HeadlessActor;
class HeadlessDungeonState;
}  // namespace quill::sim

namespace quill::client {

struct CaptureContext {
  // Online or co-op play: the rates come from the save, not the hero.
  bool online = false;
  std::int64_t playTimeSeconds = 0;
};

// A new sheet from the hero; values the hero does not hold (quest log,
// monsters, stash, instance) are kept from `previous`.
[[nodiscard]] CharacterWorldState captureFromCharacter(const sim::HeadlessActor& hero,
                                                       const CharacterWorldState& previous,
                                                       const CaptureContext& context);
struct RestoreContext {
  // Online or co-op play: the server decides the class.
  bool online = false;
  // The device's stored hotbar is already in the sheet, and is taken as it is.
  bool localHotbarLoaded = false;
  // Wall time in epoch milliseconds for what expires; absent, the system clock.
  std::optional<std::int64_t> nowEpochMs;
};

// The save's sheet, name and look into the hero.
void applyToCharacter(const CharacterSave& save, sim::HeadlessActor& hero, const RestoreContext& context = {});

// True for exactly ten slots laid out as one of the default hotbars of older builds.
[[nodiscard]] bool isLegacyDefaultHotbar(const std::vector<std::optional<std::int64_t>>& slots);

// What a solo restore finishes once the hero stands in its world: the day
// starts at hour 4.5, the unique passives saved resting rest on, and a hero
// of level 3 or more without a class takes the one its training points to,
// drawn from the world's random source and announced nowhere.
void settleRestoredWorld(sim::HeadlessDungeonState& world, const std::string& heroId, const RestoreContext& context);

[[nodiscard]] bool _isRetiredItem(std::int64_t itemClassId);

}  // namespace quill::client
