#pragma once
// The open dungeon instance of a solo world and its place in the save: the
// capture writes it in its record form (with the time left on its timer),
// the restore rebuilds it from its class and seed before the hero steps back
// onto one of its floors.
#include <optional>
#include <string>

#include "save/character_world_state.h"

namespace quill::sim {
class HeadlessDungeonState;
}

namespace quill::client {

// None while the world has no open instance. The exit is the city's teleport
// stair into the instance's first floor, else the pad it was entered from,
// else the city floor's start, else (100, 102); nobody is counted inside, so
// a restore never fills the instance with players who left with the save.
[[nodiscard]] std::optional<SheetJson> captureActiveInstanceOpen(const sim::HeadlessDungeonState& world,
                                                                 std::optional<double> timeoutRemainingSeconds);

// Rebuilds the sheet's active instance in the world, its timer at the time
// the save recorded. The generated floors may take other ids than when the
// save was written: a hero on one of the old ones is moved to the same level
// of the new ones, and the record and the saved monsters of those floors
// follow. A record that cannot be read or rebuilt is dropped and its error
// returned; the hero on one of its floors then starts where a hero on an
// unknown floor does.
[[nodiscard]] std::optional<std::string> restoreActiveInstance(sim::HeadlessDungeonState& world,
                                                               CharacterWorldState& sheet);

}  // namespace quill::client
