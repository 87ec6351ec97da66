#pragma once
// The client's side of the world simulation. In solo play it holds the
// authoritative world (through SoloWorld), submits the hero's intents to it
// and advances it a fixed step at a time from the frames; whatever the source
// of a batch of events, `applyEvents` is the one place where they become
// changes of the client. Each area of the client registers its handlers in
// the table by event class, so adding a reaction is one `on<Event>` line in
// that area's wiring, not a new case in a central switch.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "components/game/map/client_dynamic_collision_index.h"
#include "components/game/map/door_overlay.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {
struct SavedMonsterWorld;
}

namespace quill::client {

class SoloStash;
class SoloWorld;

// What the bridge reaches of the rest of the client; every port is optional
// and an absent one skips its step. The hero, creature and HUD areas fill
// theirs as they arrive.
struct BridgePorts {
  // The floor the client shows.
  std::function<std::int64_t()> currentFloorId;
  // True while a client floor change runs.
  std::function<bool()> floorChangeInFlight;
  // The tiles other bodies stand on, handed to whatever blocks the hero's
  // own steps and path search on that floor.
  std::function<void(std::int64_t floorId, const std::unordered_set<sim::TileXY, sim::TileXYHash>& tiles)>
      reconcileAuthoritativeDynamicTiles;
  // A banner over the world for `seconds`, also a line in the chat.
  std::function<void(const std::string& text, double seconds)> banner;
  std::function<void(const std::string& text)> chatLine;
  // The world root's floor change, without a travel of its own.
  std::function<void(std::int64_t floorId, std::int64_t x, std::int64_t y)> requestFloorChange;
  // The solo stash as the character save holds it (none when it holds none),
  // and its writer, which stores it with the save and the hero's bag.
  std::function<std::optional<nlohmann::ordered_json>()> readSoloStash;
  std::function<void(const nlohmann::ordered_json& stash)> writeSoloStash;
};

// The banner of a world that is closing.
[[nodiscard]] std::string worldDrainNoticeText(std::int64_t remainingSeconds);

class GameWorldSimBridge {
 public:
  using Handler = std::function<void(const sim::SimEvent&)>;
  using BatchHook = std::function<void(const std::vector<sim::SimEvent>&)>;

  // What the bridge reads of the network session; defaults are solo play.
  struct Session {
    // True when this client runs the authoritative world itself; none: as
    // the peer session says (a world bound to a server's says false).
    std::function<bool()> isSimAuthority;
    // True while the simulation link to a server is connected.
    std::function<bool()> linkConnected;
    // The actor id the server gave this client, empty when none.
    std::function<std::string()> sessionActorId;
    // Where the local player's intents go while another host holds the world.
    std::function<void(const sim::SimIntent&)> submitRemote;
  };

  explicit GameWorldSimBridge(std::shared_ptr<SoloWorld> solo, Session session = {}, BridgePorts ports = {});
  ~GameWorldSimBridge();
  GameWorldSimBridge(const GameWorldSimBridge&) = delete;
  GameWorldSimBridge& operator=(const GameWorldSimBridge&) = delete;

  // Adds a handler for one event class; handlers of a class run in the order
  // they were added.
  template <sim::EventRecord E, class F>
  void on(F handler) {
    _handlers[static_cast<std::size_t>(sim::EventTraits<E>::kind)].push_back(
        [h = std::move(handler)](const sim::SimEvent& e) { h(*e.as<E>()); });
  }
  // Runs before the handlers of every non-empty batch, in the order added: the
  // sounds of a batch are heard from where the hero stood when it came, as a
  // travel's handler has the hero on the new floor by the time it returns.
  void beforeBatch(BatchHook hook) { _beforeBatch.push_back(std::move(hook)); }

  // Runs one intent of the local player and applies its events before it
  // returns; the events are handed back for callers that look at them.
  // While this client holds the world and no server is connected, the stash
  // intents run against the solo stash and never reach the world simulation.
  // While another host holds the world the intent goes to it and nothing
  // comes back here: its events arrive with the host's next batch.
  std::vector<sim::SimEvent> submitAndApply(const sim::SimIntent& intent);
  // Applies a batch: damage to an entity first, so it is shown before that
  // entity's death in the same batch, then everything else in its order. A
  // handler that throws loses its own event only; the rest of the batch and
  // the after-batch hooks still run.
  void applyEvents(const std::vector<sim::SimEvent>& events);
  // A frame's time: at most one fixed step of the local world, and only when
  // this client holds the simulation.
  void tick(double frameSeconds);

  // The actor id events for this client's player carry.
  [[nodiscard]] std::string actorIdForLocal() const;
  [[nodiscard]] bool isLocalActor(const std::string& actorId) const;
  // The id this client submits under: the session's actor id while it has
  // one (also while the link is down), else "local". Party, summon, trade
  // and friend answers are addressed to it.
  [[nodiscard]] bool isSubmitterActor(const std::string& actorId) const;
  [[nodiscard]] bool isSimAuthority() const;
  [[nodiscard]] bool offline() const;

  [[nodiscard]] SoloWorld* solo() const { return _solo.get(); }
  [[nodiscard]] BridgePorts& ports() { return _ports; }

  // ---- Occupancy: the claims of other bodies, handed on after each batch.
  [[nodiscard]] ClientDynamicCollisionIndex& collisionIndex() { return _collision; }
  [[nodiscard]] std::vector<std::string> localActorIdsForDynamicCollision() const;
  void syncDynamicCollisionToPresentation();
  // Another player the client stops showing gives up the tile it claimed,
  // on whichever floor that was.
  void removeActorOccupancy(const std::string& actorId);
  // The player entries of a world snapshot, on the floors it covers (the
  // current floor when it names none).
  void indexSnapshotPlayerOccupancy(const nlohmann::json& players, std::set<std::int64_t> floorIds);

  // Tests look inside through these.
  [[nodiscard]] DoorOverlay& doorOverlay() { return _doors; }
  // Handlers that threw, counted since construction, with the last message.
  [[nodiscard]] std::int64_t handlerFaults() const { return _handlerFaults; }
  [[nodiscard]] const std::string& lastHandlerFault() const { return _lastHandlerFault; }
  // True once the doll tutorial's start was asked of the local world.
  [[nodiscard]] bool dollTutorialEnrolled() const { return _dollTutorialEnrolled; }

  // ---- Doors remembered per tile, written when a floor's map is bound.
  void applyLiveDoorsToMap(std::int64_t floorId, DoorLayers& layers) const;
  // A floor or instance went away: its claims and remembered doors go too.
  void forgetFloors(const std::vector<std::int64_t>& floorIds);

  // ---- The local world's services for the save and the world root.
  [[nodiscard]] sim::SavedMonsterWorld captureMonsterWorld(std::int64_t nowEpochMs) const;
  void restoreMonsterWorld(const sim::SavedMonsterWorld& saved);
  // Seconds left on the active instance's timer; none without an instance or
  // for one that is not timed (a timeout under a second).
  [[nodiscard]] std::optional<double> activeDungeonTimeoutRemainingSeconds() const;
  // The solo stash of this world load, read from the save at its first use.
  [[nodiscard]] SoloStash& soloStash();

 private:
  void runGuarded(const Handler& handler, const sim::SimEvent& event);
  void enrollDollTutorial();
  void wireOccupancy();
  void claimActor(const std::string& actorId, std::int64_t floorId, std::int64_t x, std::int64_t y);
  [[nodiscard]] std::int64_t currentFloorId() const;

  std::shared_ptr<SoloWorld> _solo;
  Session _session;
  BridgePorts _ports;
  ClientDynamicCollisionIndex _collision;
  DoorOverlay _doors;
  std::array<std::vector<Handler>, sim::kEventKindCount> _handlers;
  std::vector<BatchHook> _beforeBatch;
  std::vector<const sim::SimEvent*> _ordered;
  std::int64_t _handlerFaults = 0;
  std::string _lastHandlerFault;
  std::unique_ptr<SoloStash> _soloStash;
  bool _dollTutorialEnrolled = false;
};

}  // namespace quill::client
