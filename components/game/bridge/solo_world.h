#pragma once
// The authoritative world of solo play, held by the client: the content
// pack's floors in a world of their own, its facade, and the fixed step that
// the frames feed. The client's hero is the actor "local".
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/sim_message.h"
#include "sim/server/fixed_step_accumulator.h"
#include "sim/world/world_rates.h"

namespace quill::sim {
class Clock;
struct CoopWorldContent;
struct HeadlessFloorEntry;
struct CachedFloorMap;
class HeadlessDungeonState;
class HeadlessActor;
class MutableWorldSim;
class HeadlessEventApplier;
class DungeonInstanceService;
}  // namespace quill::sim

namespace quill::client {

inline constexpr const char* kLocalActorId = "local";

class GameWorldRoot;
class SoloWorld;

// The chosen character of a solo game: `restore` fills the hero (placed at
// the start tile beforehand) from the character's save, `persist` receives
// the hero as it stands whenever the game saves and when the player leaves.
struct SoloStart {
  // The name the boot greets the player with; empty, the boot names no one.
  std::string heroName;
  // Before the hero is restored: what of the save's world the hero may stand
  // in (an open dungeon instance) is rebuilt in the local world.
  std::function<void(SoloWorld& world)> prepareWorld;
  std::function<void(sim::HeadlessActor& hero)> restore;
  std::function<void(const sim::HeadlessActor& hero)> persist;
  // The player acknowledged a spell's unlock; the save keeps that it was celebrated.
  std::function<void(std::int64_t spellId)> spellCelebrated;
  // Once the world root stands over the restored hero: the save's world
  // (monsters, clock) goes in and the save's capture hooks are installed.
  std::function<void(const std::shared_ptr<GameWorldRoot>& root)> worldLoaded;
  // The world rates the character was made with (experience and drop
  // multipliers, difficulty); the solo world runs at them.
  std::optional<sim::WorldRates> rates;
};

class SoloWorld {
 public:
  // Reads the content pack under `dataFolder`; throws with the file and the
  // fault when the pack cannot be read, so the boot can show it. The world
  // tells the time by `clock` (which must outlive it), by the system's
  // without one.
  explicit SoloWorld(const std::string& dataFolder, const sim::Clock* clock = nullptr);
  ~SoloWorld();
  SoloWorld(const SoloWorld&) = delete;
  SoloWorld& operator=(const SoloWorld&) = delete;

  // Places the hero on a floor tile (the start floor's start tile by default).
  void enter(std::int64_t floorId, std::int64_t tileX, std::int64_t tileY);
  void enterStartFloor();
  // Places a restored hero; one whose floor the pack lacks starts on the start
  // floor, one saved in the arena or on the night reign's grounds at the
  // city's arena exit.
  void enterHero(sim::HeadlessActor hero);
  // Moves the hero off a home tile under a stone or just behind a
  // townsperson to the nearest free tile in plain sight. Only for a world of
  // its own: a server's copy keeps the hero where the server has it.
  void standInPlainSight();

  // The hero's administrator role as the account service holds it now. In
  // a world of one's own it is copied into the hero before every intent and
  // every step, so all the role does (the commands, a death without its
  // losses) follows the service from the first step, and a role the service
  // took back goes at once. Never the save's: the source alone decides.
  void keepAdministratorRoleWith(std::function<bool()> isAdministrator);

  // One intent of the hero, with the events it and the drained queues gave.
  [[nodiscard]] std::vector<sim::SimEvent> submit(const sim::SimIntent& intent);
  // A frame's time; at most one fixed step runs, and its events come back.
  [[nodiscard]] std::vector<sim::SimEvent> frame(double frameSeconds);

  [[nodiscard]] const sim::HeadlessActor* hero() const;
  [[nodiscard]] const sim::CachedFloorMap* floorMap(std::int64_t floorId) const;
  [[nodiscard]] const sim::HeadlessFloorEntry* floor(std::int64_t floorId) const;
  [[nodiscard]] std::string floorName(std::int64_t floorId) const;
  // Drops what the client built of an instance's generated floors; called
  // when the instance closes, so a later instance that reuses the floor ids
  // never shows the old layout.
  void forgetFloors(const std::vector<std::int64_t>& floorIds);
  // The client's own copy of its instances: a generated floor the world
  // holds no shard for (a server's world, where the server opened it) is
  // drawn from the copy's floors, which the client built from the world's
  // seed and floor block. The service outlives its use here.
  void drawInstanceFloorsFrom(const sim::DungeonInstanceService* service) { _clientInstances = service; }

  // Tests look inside through these.
  [[nodiscard]] std::size_t instanceFloorsHeld() const { return _instanceMaps.size(); }

  [[nodiscard]] double elapsedSeconds() const;
  // True when the hero may start its next step now.
  [[nodiscard]] bool heroReadyToStep() const;
  // The backlog of steps still to run, for tests that stall the world.
  [[nodiscard]] const sim::FixedStepAccumulator& accumulator() const { return _steps; }
  [[nodiscard]] sim::HeadlessDungeonState& world() { return *_world; }

  static constexpr std::int64_t kStartFloor = 101;

 private:
  // Shared changeable, so a patch of the cache by name (the boss floor's
  // sealed stair) reaches this world's copy too.
  static std::shared_ptr<const sim::CachedFloorMap> shareGenerated(std::int64_t floorId,
                                                                   std::shared_ptr<sim::CachedFloorMap> map);

  void syncAdministratorRole();

  std::function<bool()> _isAdministrator;
  std::unique_ptr<sim::CoopWorldContent> _content;
  std::unique_ptr<sim::HeadlessDungeonState> _world;
  std::unique_ptr<sim::MutableWorldSim> _sim;
  // Writes the events' grants (loot, gold, bag changes) back into the world,
  // as the world's own harness does; without it a pickup is announced and lost.
  std::unique_ptr<sim::HeadlessEventApplier> _applier;
  sim::FixedStepAccumulator _steps;
  // The maps and stair lists of the generated floors of open instances, made
  // from the world's shards on first need.
  mutable std::map<std::int64_t, std::shared_ptr<const sim::CachedFloorMap>> _instanceMaps;
  mutable std::map<std::int64_t, std::unique_ptr<sim::HeadlessFloorEntry>> _instanceEntries;
  const sim::DungeonInstanceService* _clientInstances = nullptr;
};

}  // namespace quill::client
