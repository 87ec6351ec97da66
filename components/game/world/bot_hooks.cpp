/*
 * Lets a bot play through the same world root the player uses. BotGameApi reads the hero and
 * monsters and issues moves, ActionRegistry maps action names to checked calls on it, and Bot
 * works through a list of orders. initState must attach the api before the bot does anything.
 * After that, update takes at most one order per call, once the hero is idle, and a refused order
 * ends the plan.
 */
#include "components/game/world/bot_hooks.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "components/game/character/character.h"
#include "components/game/creatures/world_population.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/world/world_root.h"
#include "sim/world/headless_actor.h"

namespace quill::client {

BotGameApi BotGameApi::forCharacter(GameWorldRoot& root) {
  return BotGameApi(root);
}

// An api without a root is a valid state: queries answer with 0, nothing or an empty list, and
// commands return false or do nothing.
std::int64_t BotGameApi::floorId() const {
  return _root != nullptr ? _root->floorId() : 0;
}

std::optional<sim::TileXY> BotGameApi::heroTile() const {
  const sim::HeadlessActor* a = _root != nullptr ? _root->solo().hero() : nullptr;
  if (a == nullptr) return std::nullopt;
  return sim::TileXY{a->tileX(), a->tileY()};
}

// True only when the last command has fully played out: the drawn position has reached the tile,
// the world accepts a step, no route is being walked and the hero has nothing in flight.
bool BotGameApi::heroIdle() const {
  if (_root == nullptr) return false;
  const std::optional<sim::TileXY> at = heroTile();
  if (!at) return false;
  // Drawn where the world holds it: the glide of the last step has ended.
  const engine::Vector2 drawn = _root->heroDrawnPosition();
  // The comparison is exact, so a hero drawn a fraction of a pixel short still counts as moving.
  const bool arrived =
      drawn.x == static_cast<double>(at->x) * kTilePixels && drawn.y == static_cast<double>(at->y) * kTilePixels;
  return arrived && _root->solo().heroReadyToStep() && !_root->walkingRoute() && !_root->population().hero().inFlight();
}

// Living monsters, nearest first. Without a hero tile they stay in the population's order.
std::vector<BotCreatureView> BotGameApi::monsters() const {
  std::vector<BotCreatureView> out;
  if (_root == nullptr) return out;
  for (const auto& c : _root->population().creatures().creatures()) {
    if (c == nullptr || c->kind() != CreatureKind::monster || !c->alive()) continue;
    out.push_back(BotCreatureView{
        .netId = c->netId(), .name = c->name(), .tile = {c->tileX(), c->tileY()}, .hp = c->hp(), .alive = true});
  }
  if (const auto at = heroTile()) {
    const auto distance = [&](const BotCreatureView& v) {
      // The larger of the two axis distances, so a monster 3 across and 1 down is 3 away, as a
      // diagonal step covers both axes.
      return std::max(std::llabs(v.tile.x - at->x), std::llabs(v.tile.y - at->y));
    };
    // Stable, so monsters at equal distance keep their order and target_nearest does not flip
    // between them because of the sort.
    std::stable_sort(out.begin(), out.end(),
                     [&](const BotCreatureView& a, const BotCreatureView& b) { return distance(a) < distance(b); });
  }
  return out;
}

bool BotGameApi::step(int dx, int dy) {
  // One tile in one of eight directions; standing still is refused rather than counted as a step.
  if (_root == nullptr || dx < -1 || dx > 1 || dy < -1 || dy > 1 || (dx == 0 && dy == 0)) return false;
  return _root->step(dx, dy);
}

bool BotGameApi::walkTo(std::int64_t tileX, std::int64_t tileY) {
  return _root != nullptr && _root->walkTo(tileX, tileY);
}

bool BotGameApi::takeStair() {
  return _root != nullptr && _root->takeStairHere();
}

bool BotGameApi::target(std::int64_t netId) {
  if (_root == nullptr) return false;
  CreatureHandle handle = _root->population().creatures().handle(netId);
  const Creature* c = handle.get();
  // The handle may lead to no creature, and other kinds are refused, so a bot cannot target them
  // by id.
  if (c == nullptr || c->kind() != CreatureKind::monster) return false;
  _root->population().hero().setTarget(std::move(handle));
  return true;
}

void BotGameApi::clearTarget() {
  if (_root != nullptr) _root->population().hero().clearTarget();
}

bool BotGameApi::useHotbarSlot(int slot) {
  return _root != nullptr && _root->population().hero().activateHotbarSlot(slot);
}

void BotGameApi::tap(std::int64_t tileX, std::int64_t tileY) {
  if (_root == nullptr) return;
  // Adding half a tile aims at the middle: tile 2 becomes 2.5 tiles, clear of the border with its
  // neighbours.
  _root->tapWorld(engine::Vector2((static_cast<double>(tileX) + 0.5) * kTilePixels,
                                  (static_cast<double>(tileY) + 0.5) * kTilePixels));
}

namespace {

bool arity(const std::vector<std::int64_t>& args, std::size_t n) {
  return args.size() == n;
}

int direction(std::int64_t v) {
  return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

}  // namespace

// Registers the built-in actions. Each one checks the argument count before it reads an argument,
// since the list comes from the order as given.
ActionRegistry::ActionRegistry() {
  add("step", [](BotGameApi& api, const std::vector<std::int64_t>& a) {
    // The range is checked before direction reduces the value to a sign; otherwise a 5 would pass
    // as a step of 1.
    return arity(a, 2) && a[0] >= -1 && a[0] <= 1 && a[1] >= -1 && a[1] <= 1 &&
           api.step(direction(a[0]), direction(a[1]));
  });
  add("walk_to",
      [](BotGameApi& api, const std::vector<std::int64_t>& a) { return arity(a, 2) && api.walkTo(a[0], a[1]); });
  add("take_stair", [](BotGameApi& api, const std::vector<std::int64_t>& a) { return a.empty() && api.takeStair(); });
  add("target", [](BotGameApi& api, const std::vector<std::int64_t>& a) { return arity(a, 1) && api.target(a[0]); });
  add("target_nearest", [](BotGameApi& api, const std::vector<std::int64_t>& a) {
    if (!a.empty()) return false;
    // Taken from a fresh list, whose front is the nearest living monster; an empty list makes the
    // action fail.
    const std::vector<BotCreatureView> seen = api.monsters();
    return !seen.empty() && api.target(seen.front().netId);
  });
  add("clear_target", [](BotGameApi& api, const std::vector<std::int64_t>& a) {
    if (!a.empty()) return false;
    api.clearTarget();
    return true;
  });
  add("hotbar", [](BotGameApi& api, const std::vector<std::int64_t>& a) {
    // The bounds are tested on the 64-bit value, so the cast to int cannot change it.
    return arity(a, 1) && a[0] >= 0 && a[0] < 64 && api.useHotbarSlot(static_cast<int>(a[0]));
  });
  add("tap", [](BotGameApi& api, const std::vector<std::int64_t>& a) {
    if (!arity(a, 2)) return false;
    // tap reports nothing back, so true means only that the arguments fitted.
    api.tap(a[0], a[1]);
    return true;
  });
  // The bot itself waits; on the board it is only checked.
  add("wait", [](BotGameApi&, const std::vector<std::int64_t>& a) { return arity(a, 1) && a[0] >= 0; });
}

void ActionRegistry::add(const std::string& name, Action action) {
  // A name added again replaces the earlier action. Empty functions are dropped, so run never
  // finds one to call.
  if (action) _actions.insert_or_assign(name, std::move(action));
}

std::vector<std::string> ActionRegistry::names() const {
  std::vector<std::string> out;
  out.reserve(_actions.size());
  for (const auto& [name, action] : _actions) out.push_back(name);
  return out;
}

// False covers an unknown name, an api without a root and an action that refused; the caller
// cannot tell them apart.
bool ActionRegistry::run(const std::string& name, BotGameApi& api, const std::vector<std::int64_t>& args) const {
  const auto it = _actions.find(name);
  return it != _actions.end() && api.attached() && it->second(api, args);
}

void ActionRegistry::initState(GameWorldRoot& root, Bot& bot) const {
  bot.setApi(BotGameApi::forCharacter(root));
}

ActionRegistry& actionRegistry() {
  // Built on the first call and shared from then on, so an action added here is available to all
  // bots.
  static ActionRegistry registry;
  return registry;
}

// Replaces the current plan and ends a running wait. The old orders go before the size check, so a
// list that is too long leaves the bot with no orders at all.
bool Bot::plan(std::vector<BotOrder> orders) {
  _orders.clear();
  _refused.reset();
  _waitSeconds = 0;
  if (orders.size() > kMaxOrders) return false;
  _orders.assign(std::make_move_iterator(orders.begin()), std::make_move_iterator(orders.end()));
  return true;
}

void Bot::update(double dt) {
  // A disabled or detached bot keeps its orders and its remaining wait for later.
  if (!_enabled || !_api.attached()) return;
  if (_waitSeconds > 0) {
    // A negative or non-finite dt does not shorten the wait. The update that brings it to zero
    // still returns, so the next order starts one update later.
    if (std::isfinite(dt) && dt > 0) _waitSeconds = std::max(0.0, _waitSeconds - dt);
    return;
  }
  // One order a frame, and only once the last one has played out.
  if (_orders.empty() || !_api.heroIdle()) return;
  BotOrder order = std::move(_orders.front());
  _orders.pop_front();
  // Counts orders taken from the list, including waits and refused ones.
  ++_ordersRun;
  // A wait is in milliseconds: 1500 gives 1.5 s, and the cap holds it to 600 s. One with bad
  // arguments falls through to the registry, which refuses it.
  if (order.action == "wait" && order.args.size() == 1 && order.args[0] >= 0) {
    _waitSeconds = static_cast<double>(std::min<std::int64_t>(order.args[0], 600'000)) / 1000;
    return;
  }
  if (!actionRegistry().run(order.action, _api, order.args)) {
    // The refused order is kept for inspection and the rest are dropped, so later orders do not
    // run from a position the failed one never reached.
    _refused = std::move(order);
    _orders.clear();
  }
}

}  // namespace quill::client
