#pragma once
// The world simulation facade: the one entry through which intents reach a
// world and through which the world advances. It routes each intent to its
// rule, runs the fixed step in its fixed order, and hands out what happened
// with the world's pending queues drained in their fixed order.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/map/grid_path_search.h"
#include "sim/protocol/sim_message.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {

// The steps of one tick, in the order they run.
enum class TickStage : std::uint8_t {
  beginCombatTick,
  groundSlams,
  spellOverlays,
  deathRevival,
  spellBuffs,
  botDecisions,
  monsters,
  combatStatus,
  elapsedSeconds,
  npcsAndTargets,
  spawnNodes,
  groundLootExpiry,
  forgings,
  bossChests,
  instanceLifecycle,
  dungeonTimers,
  hiddenPockets,
  arenaAndNightReign,
  weather,
};
inline constexpr std::size_t kTickStageCount = static_cast<std::size_t>(TickStage::weather) + 1;

// The pending queues of a world, in the order the facade drains them.
enum class PendingQueue : std::uint8_t {
  door,
  despawn,
  death,
  combatStatus,
  overhealShield,
  stunProtection,
  uniqueProc,
};

class MutableWorldSim;
class MonsterCombatPorts;
class MarketplaceAuthority;
class ForgeForgings;
class PartyAuthority;
class ActivityPartySummonAuthority;
class SpellRulePorts;
struct MarketplaceState;
using TickStep = std::vector<SimEvent> (*)(MutableWorldSim& sim, double dt);
using IntentRoute = std::vector<SimEvent> (*)(MutableWorldSim& sim, const SimIntent& intent);

class MutableWorldSim {
 public:
  // The world must outlive the facade.
  explicit MutableWorldSim(HeadlessDungeonState& world);
  ~MutableWorldSim();
  MutableWorldSim(const MutableWorldSim&) = delete;
  MutableWorldSim& operator=(const MutableWorldSim&) = delete;

  // In local play the facade keeps one market for the life of the world;
  // on a server the shard's coordinator serves the market instead.
  [[nodiscard]] MarketplaceAuthority& localMarketplace();

  [[nodiscard]] HeadlessDungeonState& world() noexcept { return *_world; }

  // Routes the intent and returns its events followed by the drained queues.
  [[nodiscard]] std::vector<SimEvent> submitIntent(const SimIntent& intent);
  // The events of the intent's route alone, with no queue drained: for
  // steps that act on behalf of an actor inside a tick.
  [[nodiscard]] std::vector<SimEvent> routeIntent(const SimIntent& intent);
  // One fixed step; the server steps 0.05 seconds at a time.
  [[nodiscard]] std::vector<SimEvent> tick(double dt = 0.05);

  // Where later rule families plug in: a step of the tick, or the route of an
  // intent kind the facade does not serve itself.
  void setTickStep(TickStage stage, TickStep step) noexcept { _steps[static_cast<std::size_t>(stage)] = step; }
  void setRoute(IntentKind kind, IntentRoute route) noexcept { _routes[static_cast<std::size_t>(kind)] = route; }
  [[nodiscard]] SpellRulePorts& spellPorts() noexcept;

  // The events of one intent or step, then every pending queue in its fixed
  // order; a travel event without vitals gets the actor's.
  [[nodiscard]] std::vector<SimEvent> takeEvents(std::vector<SimEvent> events);

  // The step's path search allowance: the bots spend from it first and the
  // monsters get what is left.
  [[nodiscard]] PathFrameBudget& pathBudget() noexcept { return _pathBudget; }
  // Where monster hits are resolved: the combat rules of this world.
  [[nodiscard]] MonsterCombatPorts& monsterCombatPorts();

  // The world's parties: one authority per world, which the world also asks
  // who belongs together. Parties are never saved.
  [[nodiscard]] PartyAuthority& party() noexcept { return *_party; }
  // A player's last connection went: its summons, its invitations and its
  // place in a party.
  [[nodiscard]] std::vector<SimEvent> detachActorFromParty(const std::string& actorId);
  // The offers to follow a party member into a story activity; never saved.
  [[nodiscard]] ActivityPartySummonAuthority& activitySummons() noexcept { return *_summons; }

  // The crucible forgings under way in this world; never saved.
  [[nodiscard]] ForgeForgings& forgings() noexcept { return *_forgings; }

  // The server's log, for the few refusals its operators read there; none
  // in local play.
  using ServerLog = std::function<void(std::string_view line)>;
  void setServerLog(ServerLog log) { _serverLog = std::move(log); }
  [[nodiscard]] const ServerLog& serverLog() const noexcept { return _serverLog; }

  // Tests look inside through these.
  // What the spell rules ask of combat, skills, gear and summons; the neutral
  // ports, which answer from the world's own rules, until a test installs
  // others (which must outlive it).
  void setSpellPorts(SpellRulePorts& ports) noexcept { _spellPorts = &ports; }

 private:
  [[nodiscard]] std::vector<SimEvent> routeMoveStart(const MoveStartIntent& intent);
  // The loot of each EntityKilledEvent in the list, appended to it.
  // `credit` holds the players credited with each kill, by entity id.
  void appendKillLoot(std::vector<SimEvent>& events, const std::map<std::int64_t, std::vector<std::string>>& credit);

  HeadlessDungeonState* _world;
  std::array<TickStep, kTickStageCount> _steps{};
  std::array<IntentRoute, kIntentKindCount> _routes{};
  PathFrameBudget _pathBudget;
  std::shared_ptr<MonsterCombatPorts> _monsterPorts;
  SpellRulePorts* _spellPorts = nullptr;
  ServerLog _serverLog;
  std::unique_ptr<MarketplaceState> _marketState;
  std::unique_ptr<MarketplaceAuthority> _market;
  std::shared_ptr<PartyAuthority> _party;
  std::unique_ptr<ActivityPartySummonAuthority> _summons;
  std::unique_ptr<ForgeForgings> _forgings;
};

}  // namespace quill::sim
