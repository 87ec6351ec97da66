#pragma once
// The hooks for an automated player: what it may read of the game and what
// it may do, through the same entries the keys, taps and hotbar use, so a
// bot (a test's or a soak run's) plays by the rules a player does and the
// world decides every outcome. The action board names the actions, so a
// plan is data: a list of action names with whole-number arguments.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/map/tile_key.h"

namespace quill::client {

class GameWorldRoot;

// A creature of the shown floor as a bot sees it.
struct BotCreatureView {
  std::int64_t netId = 0;
  std::string name;
  sim::TileXY tile;
  std::int64_t hp = 0;
  bool alive = false;
};

class BotGameApi {
 public:
  // The API over the character of a world root (the character's moves, the
  // stairs and the click route are the root's).
  [[nodiscard]] static BotGameApi forCharacter(GameWorldRoot& root);
  BotGameApi() = default;

  [[nodiscard]] bool attached() const { return _root != nullptr; }
  // ---- What the bot reads.
  [[nodiscard]] std::int64_t floorId() const;
  [[nodiscard]] std::optional<sim::TileXY> heroTile() const;
  // Standing still: no step in flight, no route being walked, no leap or hop.
  [[nodiscard]] bool heroIdle() const;
  // The living monsters of the shown floor, nearest first.
  [[nodiscard]] std::vector<BotCreatureView> monsters() const;
  // ---- What the bot does; each is false when the world or the client refused.
  bool step(int dx, int dy);
  bool walkTo(std::int64_t tileX, std::int64_t tileY);
  bool takeStair();
  // Aims at a monster of the shown floor by its net id; the hero's attacks follow.
  bool target(std::int64_t netId);
  void clearTarget();
  bool useHotbarSlot(int slot);
  void tap(std::int64_t tileX, std::int64_t tileY);

 private:
  explicit BotGameApi(GameWorldRoot& root) : _root(&root) {}
  GameWorldRoot* _root = nullptr;
};

// One order of a plan: an action of the board by name, with its arguments.
struct BotOrder {
  std::string action;
  std::vector<std::int64_t> args;
};

// The board of named actions; the game keeps one (`actionRegistry`).
class ActionRegistry {
 public:
  // Answers whether the action was taken; a walk is taken when its route is planned.
  using Action = std::function<bool(BotGameApi& api, const std::vector<std::int64_t>& args)>;

  // The board with the game's own actions: "step" (dx, dy), "walk_to" (x, y),
  // "take_stair", "target_nearest", "target" (net id), "clear_target",
  // "hotbar" (slot), "tap" (x, y), "wait" (milliseconds; taken by the bot).
  ActionRegistry();

  // Adds or replaces an action.
  void add(const std::string& name, Action action);
  [[nodiscard]] bool has(const std::string& name) const { return _actions.contains(name); }
  [[nodiscard]] std::vector<std::string> names() const;
  // False for an unknown action or arguments it cannot take.
  bool run(const std::string& name, BotGameApi& api, const std::vector<std::int64_t>& args) const;

  // Boot: the game API of the character goes to the bot; the board keeps nothing.
  void initState(GameWorldRoot& root, class Bot& bot) const;

 private:
  std::map<std::string, Action> _actions;
};

[[nodiscard]] ActionRegistry& actionRegistry();

// The automated player. Off unless switched on; then each frame it runs the
// next order of its plan once the hero stands idle, and stops the plan at
// the first order that was refused.
class Bot {
 public:
  // At most this many orders wait; a longer plan is refused whole.
  static constexpr std::size_t kMaxOrders = 256;

  void setApi(BotGameApi api) { _api = api; }
  [[nodiscard]] BotGameApi& api() { return _api; }
  void setEnabled(bool on) { _enabled = on; }
  [[nodiscard]] bool enabled() const { return _enabled; }
  // Replaces the plan; false (and no plan) when it is longer than the bound.
  bool plan(std::vector<BotOrder> orders);
  [[nodiscard]] bool busy() const { return !_orders.empty() || _waitSeconds > 0; }

  // The order that was refused, when the plan stopped at one.
  [[nodiscard]] const std::optional<BotOrder>& refused() const { return _refused; }

  void update(double dt);

  // Tests look inside through these.
  [[nodiscard]] std::size_t ordersLeft() const { return _orders.size(); }
  [[nodiscard]] std::size_t ordersRun() const { return _ordersRun; }

 private:
  BotGameApi _api;
  bool _enabled = false;
  std::deque<BotOrder> _orders;
  std::optional<BotOrder> _refused;
  double _waitSeconds = 0;
  std::size_t _ordersRun = 0;
};

}  // namespace quill::client
