#pragma once
// Moving the hero between floors on the client. A change first prepares the
// floor it goes to (its map, its collision); only when that worked does it
// take down what belongs to the floor being left (ground loot into the
// floor's vault, monsters parked) and switch. A change that fails part-way
// leaves the client on the old floor with its loot back on the ground. From
// the start of a change until its veil ends the change is in flight: stairs
// do nothing and a second change waits for the veil to end, so changes never
// overlap. A floor that had to be built hands its pathfinding grid over on
// the first frame after the change, and is shown once it is ready to be
// drawn (its pictures recorded frame by frame behind the veil): its
// presentation runs then, on a later frame than the grid's, and the veil ends
// on a later frame still, never before its minimum.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "sim/map/tile_key.h"

namespace quill::sim {
struct HeadlessStairLink;
}

namespace quill::client {

// The answer of a stair under the hero.
struct StairDecision {
  enum class Kind { none, refused, enterInstance, changeFloor };
  Kind kind = Kind::none;
  std::string banner;         // refused: what the player is told
  std::string instanceClass;  // enterInstance
};

struct StairContext {
  bool floorChangeInFlight = false;
  bool heroDead = false;
  double fightStatusRemainingSeconds = 0;
  std::int64_t heroLevel = 1;
  // Whether the stair's landing lies in a non-PvP area of its floor.
  bool landingIsNonPvp = false;
};

// Stairs never work during a floor change or for the dead; with fight status
// running a stair into a non-PvP area is refused, and an instance portal
// below its class's level is refused with the level it needs.
[[nodiscard]] StairDecision decideStair(const sim::HeadlessStairLink* stair, const StairContext& context);

class FloorChange {
 public:
  // The veil of a floor that had to be built stays at least this long, so
  // the change reads as travel rather than a flicker.
  static constexpr double kMinimumVeilSeconds = 0.45;

  struct Ports {
    // Builds what the client needs of a floor (map, collision); throws with
    // what failed. True when it had been built before (no veil wait then).
    std::function<bool(std::int64_t floorId)> prepare;
    std::function<void(std::int64_t fromFloorId)> stashLoot;
    std::function<void(std::int64_t floorId)> restoreLoot;
    std::function<void(std::int64_t fromFloorId)> parkMonsters;
    std::function<void(std::int64_t floorId, std::int64_t x, std::int64_t y)> placeHero;
    // The floor's pathfinding grid built and handed over, before the
    // presentation; a failure is logged.
    std::function<void(std::int64_t floorId)> bindNav;
    // The presentation after the switch (lights, NPCs, loot, the floor's
    // simulation); a failure is logged and the rest of it skipped.
    std::function<void(std::int64_t floorId)> present;
    // Whether a floor that had to be built can be shown now; none: at once.
    std::function<bool(std::int64_t floorId)> ready;
    std::function<void(const std::string& floorName)> beginVeil;
    std::function<void()> endVeil;
    std::function<std::string(std::int64_t floorId)> floorName;
    std::function<void(const std::string& line)> diagnostic;
  };

  FloorChange(std::int64_t floorId, Ports ports) : _floorId(floorId), _ports(std::move(ports)) {}

  // The longest a veil waits for its floor to be ready: past it the floor
  // is shown as it stands rather than the player kept waiting.
  static constexpr double kMaximumVeilSeconds = 3;

  // Moves the hero to (x, y) of `floorId`: on the same floor only places it.
  // False when the change failed, or when another one is in flight: the
  // request then waits (the latest one) and runs once that veil ended. The
  // client is meanwhile still on the floor it was on.
  bool changeFloor(std::int64_t floorId, std::int64_t x, std::int64_t y, double nowSeconds);
  // Presents a floor that became ready, ends the veil once its time is up,
  // then runs a change that waited for it.
  void update(double nowSeconds);

  [[nodiscard]] bool inFlight() const { return _inFlight; }

  [[nodiscard]] std::int64_t floorId() const { return _floorId; }

  // Tests look inside through these.
  // A change that waits for the veil to end.
  [[nodiscard]] bool changeWaiting() const { return _waiting.has_value(); }
  [[nodiscard]] const std::string& lastFailure() const { return _lastFailure; }

 private:
  struct Request {
    std::int64_t floorId = 0;
    std::int64_t x = 0;
    std::int64_t y = 0;
  };
  void endVeil();
  void bindNav(std::int64_t floorId);
  void present(std::int64_t floorId);

  std::int64_t _floorId;
  Ports _ports;
  bool _inFlight = false;
  double _veilEndsAt = 0;
  // A built floor whose grid is still to be handed over, and one still to
  // be presented, with the latest it may wait.
  bool _navPending = false;
  bool _presentPending = false;
  double _presentBy = 0;
  std::optional<Request> _waiting;
  std::string _lastFailure;
};

}  // namespace quill::client
