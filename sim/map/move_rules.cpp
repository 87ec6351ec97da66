/*
 * Judges where a move request may start, splits it into grid steps and numbers the refusals that
 * result. The functions keep no state, and coordinate sums saturate at the integer limits.
 */
#include "sim/map/move_rules.h"

#include "sim/core/numbers.h"

namespace quill::sim {

// An origin one tile off, diagonals included, is accepted; MoveStepChain::steps bridges that
// distance with its extra step.
MoveStartOriginPolicy MovementAuthority::classifyIntentOrigin(std::int64_t actorFloorId, std::int64_t actorTileX,
                                                              std::int64_t actorTileY, std::int64_t originX,
                                                              std::int64_t originY, std::int64_t intentFloorId) {
  if (actorFloorId != intentFloorId) return MoveStartOriginPolicy::rejectWrongFloor;
  return safeChebyshev(actorTileX, actorTileY, originX, originY) <= 1 ? MoveStartOriginPolicy::accept
                                                                      : MoveStartOriginPolicy::rejectDesync;
}

// Expects tiles to be 0 or more, since a negative value would turn into a huge unsigned limit.
bool MovementAuthority::poseTilesWithin(double ax, double ay, double bx, double by, std::int64_t tiles) noexcept {
  const auto tile = [](double pixels) { return saturatingInt(pixels) / 16; };
  const auto limit = static_cast<std::uint64_t>(tiles);
  return absDiff(tile(ax), tile(bx)) <= limit && absDiff(tile(ay), tile(by)) <= limit;
}

// An actor on (4,4) asking to go east from (5,4) gets (4,4) to (5,4), then (5,4) to (6,4).
std::vector<MoveGridStep> MoveStepChain::steps(std::int64_t actorTileX, std::int64_t actorTileY, std::int64_t dirX,
                                               std::int64_t dirY, std::int64_t fromX, std::int64_t fromY) {
  const MoveGridStep requested{fromX, fromY, saturatingAdd(fromX, dirX), saturatingAdd(fromY, dirY)};
  if (actorTileX == fromX && actorTileY == fromY) return {requested};
  return {MoveGridStep{actorTileX, actorTileY, fromX, fromY}, requested};
}

bool MoveStartValidationRules::isUnitDirection(std::int64_t dx, std::int64_t dy) noexcept {
  return dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1 && !(dx == 0 && dy == 0);
}

// Also refuses a step whose saturated target fell back onto its origin at the edge of the integer
// range.
bool MoveStartValidationRules::validateGridStep(std::int64_t fromX, std::int64_t fromY, std::int64_t toX,
                                                std::int64_t toY) noexcept {
  return absDiff(toX, fromX) <= 1 && absDiff(toY, fromY) <= 1 && !(toX == fromX && toY == fromY);
}

std::vector<SimEvent> stampMoveRejections(std::vector<SimEvent> events, const MoveStartIntent& intent) {
  if (intent.moveSeq < 1) return events;
  for (SimEvent& event : events) {
    const auto* rejected = event.as<MoveRejectedEvent>();
    // Rejections of other actors and those already numbered stay as they are.
    if (rejected == nullptr || rejected->actorId != intent.actorId || rejected->moveSeq != 0) continue;
    // The payload is reached through a const pointer into the event, so a copy is changed and then
    // replaces the event.
    MoveRejectedEvent stamped = *rejected;
    stamped.moveSeq = intent.moveSeq;
    event = SimEvent(std::move(stamped));
  }
  return events;
}

}  // namespace quill::sim
