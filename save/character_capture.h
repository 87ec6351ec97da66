#pragma once
// The live hero of a local world and its sheet: the capture builds a sheet
// from the hero (the save session writes it back to the store), the restore
// puts a sheet into the hero when a world loads, repairing what older saves
// can hold.
#include "save/character_save.h"

namespace quill::sim {
class HeadlessActor;
}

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
// The save's sheet, name and look into the hero.
void applyToCharacter(const CharacterSave& save, sim::HeadlessActor& hero);

[[nodiscard]] bool _isRetiredItem(std::int64_t itemClassId);

}  // namespace quill::client
