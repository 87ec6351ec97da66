#include "sim/server/shard_world.h"

#include <bit>
#include <chrono>
#include <cstdio>

#include "imports/coop_world_content.h"
#include "sim/economy/shop_authority.h"
#include "sim/protocol/messages_market.h"
#include "sim/server/admin_command_authority.h"
#include "sim/server/chat_authority.h"
#include "sim/server/content_filter.h"
#include "sim/server/world_services.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

std::vector<SimEvent> routeChat(MutableWorldSim& sim, const SimIntent& intent) {
  const auto* chat = intent.as<ChatIntent>();
  if (auto events = AdminCommandAuthority::tryApply(*chat, sim.world())) return std::move(*events);
  return ChatAuthority::apply(*chat, sim.world(), ContentFilter::shared());
}

// The merchant's gold carts; the harness applies the purchase to the world.
std::vector<SimEvent> routeShopCart(MutableWorldSim& sim, const SimIntent& intent) {
  const WorldShopPorts ports(sim.world());
  return ShopAuthority(ports, sim.world()).applyShopBuyCart(*intent.as<ShopBuyCartIntent>());
}

// Selling to the shop: the authority takes the rows, the harness credits the gold.
std::vector<SimEvent> routeSellSlot(MutableWorldSim& sim, const SimIntent& intent) {
  const WorldShopPorts ports(sim.world());
  return ShopAuthority(ports, sim.world()).applySellInventorySlot(*intent.as<SellInventorySlotIntent>());
}

class Fnv {
 public:
  void bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) {
      _h ^= b[i];
      _h *= 1099511628211ULL;
    }
  }
  void i64(std::int64_t v) { bytes(&v, sizeof v); }
  void f64(double v) { i64(std::bit_cast<std::int64_t>(v)); }
  void text(const std::string& s) {
    i64(static_cast<std::int64_t>(s.size()));
    bytes(s.data(), s.size());
  }
  [[nodiscard]] std::uint64_t value() const { return _h; }

 private:
  std::uint64_t _h = 1469598103934665603ULL;
};

}  // namespace

Timestamp TickClock::now() const {
  return timestampFromMillis(_originMs + *_tick * 50);
}

ShardWorld::ShardWorld(const CoopWorldContent& content, std::uint64_t seed, std::int64_t originMs)
    : _seed(seed),
      _originMs(originMs),
      _random(seed),
      _lootRandom(seed ^ 0x9e3779b97f4a7c15ULL),
      _weatherRandom(seed ^ 0xc2b2ae3d27d4eb4fULL),
      _clock(std::make_unique<TickClock>(originMs, &_tickMirror)) {
  auto world = HeadlessDungeonState::fromContent(
      content,
      {.random = &_random, .lootRandom = &_lootRandom, .weatherRandom = &_weatherRandom, .clock = _clock.get()});
  // A shard is a dedicated server: bots are its administrators' to spawn
  // unless the operator's setting opens them to every player.
  world->virtualPlayerPolicy.dedicatedServer = true;
  // The clock reads the world's own tick count from here on.
  _clock->follow(&world->tickCount);
  _harness = std::make_unique<HeadlessWorldSimHarness>(std::move(world));
  installServerRoutes(_harness->sim());
}

std::int64_t ShardWorld::tick() const noexcept {
  return _harness->world().tickCount;
}

void ShardWorld::installServerRoutes(MutableWorldSim& sim) {
  // The seasons run by the world's own clock: the lantern night's echo, its
  // spawn nodes and trades are there through the nights of its window only.
  HeadlessDungeonState& world = sim.world();
  world.seasonalEventActive = [&world](const std::string& eventId) {
    return SeasonalEvents::isActive(eventId, world.clock().now());
  };
  sim.setRoute(IntentKind::ChatIntent, &routeChat);
  sim.setRoute(IntentKind::ShopBuyCartIntent, &routeShopCart);
  sim.setRoute(IntentKind::SellInventorySlotIntent, &routeSellSlot);
}

std::uint64_t worldStateHash(const HeadlessDungeonState& w) {
  Fnv h;
  h.i64(w.tickCount);
  h.f64(w.elapsedSeconds);
  w.actors.forEach([&h](const std::string& id, const std::unique_ptr<HeadlessActor>& a) {
    h.text(id);
    h.i64(a->floorId);
    h.f64(a->x);
    h.f64(a->y);
    h.i64(a->hp);
    h.i64(a->maxHp);
    h.i64(a->mana);
    h.i64(a->experience);
    h.i64(a->gold);
    h.i64(a->lastMoveSeq);
    h.i64(static_cast<std::int64_t>(a->inventory.size()));
    for (const HeadlessInventoryEntry& e : a->inventory) {
      h.i64(e.itemClassId);
      h.i64(e.count);
    }
  });
  w.monsters.forEach([&h](const std::int64_t& id, const std::unique_ptr<HeadlessMonsterSnapshot>& m) {
    h.i64(id);
    h.i64(m->floorId);
    h.f64(m->x);
    h.f64(m->y);
    h.i64(m->hp);
  });
  return h.value();
}

std::string worldStateHashText(std::uint64_t hash) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(hash));
  return buf;
}

}  // namespace quill::sim
