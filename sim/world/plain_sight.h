#pragma once
// Where a hero entering the world or rising after death is put so the
// player sees it: a stone is drawn over the tile it stands on and the one
// behind it, and so is a townsperson over the tile behind it.
#include <cstdint>
#include <optional>
#include <string>

#include "sim/map/tile_key.h"

namespace quill::sim {

class HeadlessDungeonState;

// Not on or just behind a teleport stone, not just behind an NPC.
[[nodiscard]] bool tileInPlainSight(const HeadlessDungeonState& world, std::int64_t floorId, std::int64_t x,
                                    std::int64_t y);
// The nearest free tile in plain sight within three rings of (x, y), the
// tile itself first; else the world's free landing within maxRing rings.
[[nodiscard]] std::optional<TileXY> visibleLandingNear(const HeadlessDungeonState& world, std::int64_t floorId,
                                                       std::int64_t x, std::int64_t y, const std::string& actorId,
                                                       std::int64_t maxRing);
// Where a character entering the world at (x, y) stands: a hero entering solo
// play, a character signing in to a server, a new one settled in its town.
// The tile in plain sight nearest (x, y), else the tile itself (the world's
// arrival search then takes over when it is taken).
[[nodiscard]] TileXY arrivalInPlainSight(const HeadlessDungeonState& world, std::int64_t floorId, std::int64_t x,
                                         std::int64_t y, const std::string& actorId);

}  // namespace quill::sim
