/*
 * Sets up a headless world and a simulation over it, with helpers to place players, submit intents
 * and pick events out of the answer. InstanceWorld binds the dungeon classes through a static call
 * and its destructor binds an empty list, so two such worlds alive at once would disturb each
 * other. Parties and arena matches come from PartyPorts, which a test fills by hand.
 */
#pragma once
// A small world for instance and travel rules: an open city floor 100 with
// the paid portal at (99, 97), the home floor 101, a static entrance stair
// on the city, and dungeon classes bound for the test.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <set>

#include "dungeon/dungeon_class.h"
#include "sim/items/boss_chest_records.h"
#include "sim/server/mutable_world_sim.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {

// Both sizes must be at least 1, since front and back are taken without a check. openRows(4, 3)
// gives "####", "#..#", "####".
inline std::vector<std::string> openRows(std::size_t width, std::size_t height) {
  std::vector<std::string> rows(height, std::string(width, '.'));
  for (std::size_t x = 0; x < width; ++x) rows.front()[x] = rows.back()[x] = '#';
  for (auto& row : rows) row.front() = row.back() = '#';
  return rows;
}

inline DungeonClassDef testClass(std::string id, std::optional<std::int64_t> boss = std::nullopt) {
  DungeonClassDef d;
  d.id = id;
  // The id is copied above and moved from here, so nothing further down may read it.
  d.name = std::move(id);
  d.mapSize = 40;
  d.roomCountMin = 4;
  d.roomCountMax = 6;
  d.tileTheme = "cave";
  d.layoutStyle = "rooms";
  d.bossCreatureId = boss;
  d.maxCapacity = 3;
  d.timeoutSeconds = 0;
  d.levels = {{"One", {11}}, {"Two", {12, 13}}, {"Three", {14}}};
  return d;
}

// Parties as the party rules would report them.
class PartyPorts : public WorldPorts {
 public:
  std::map<std::string, std::vector<std::string>> parties;
  std::vector<std::string> partyMemberIdsFor(const HeadlessDungeonState&, const std::string& actorId) const override {
    // The lookup goes by the asking actor: an entry for one member says nothing for the others, so
    // a party has to be entered under each member's id.
    const auto it = parties.find(actorId);
    return it == parties.end() ? std::vector<std::string>{} : it->second;
  }
  // Players the arena rules would count as in a running match.
  std::set<std::string> inMatch;
  bool inArenaMatch(const HeadlessDungeonState& world, const std::string& actorId) const override {
    return inMatch.contains(actorId) || WorldPorts::inArenaMatch(world, actorId);
  }
};

inline HeadlessFloorEntry floorEntry(std::int64_t id, std::int64_t x, std::int64_t y,
                                     std::vector<HeadlessStairLink> stairs = {}) {
  HeadlessFloorEntry e;
  e.id = id;
  e.map = "test";
  e.x = x;
  e.y = y;
  e.stairs = std::move(stairs);
  return e;
}

// The member order matters: t is given a pointer to ports, and sim is built on the world that t
// holds.
struct InstanceWorld {
  static constexpr std::int64_t kEntryX = 50;
  static constexpr std::int64_t kEntryY = 50;
  PartyPorts ports;
  TestWorld t;
  MutableWorldSim sim;

  // The stair on floor 100 names the class "crypt"; a list passed without that class leaves the
  // stair naming one that is not bound.
  explicit InstanceWorld(std::vector<DungeonClassDef> classes = {testClass("cave"), testClass("crypt", 900)})
      : t({floorEntry(100, 100, 104,
                      {HeadlessStairLink{kEntryX, kEntryY, "down", -1000, 0, 0, "stair", std::string("crypt"), {}}}),
           floorEntry(101, 101, 107)},
          &ports),
        sim(*t.world) {
    DungeonClasses::bind(std::move(classes));
    t.addFloor(100, openRows(140, 140));
    t.addFloor(101, openRows(140, 140));
  }
  ~InstanceWorld() { DungeonClasses::bind({}); }

  HeadlessDungeonState& world() { return *t.world; }
  HeadlessActor& player(const std::string& id, std::int64_t floor, std::int64_t x, std::int64_t y,
                        std::int64_t gold = 0) {
    HeadlessActor& a = t.addActor(id, floor, x, y);
    a.gold = gold;
    world().syncActorOccupancy(id);
    return a;
  }
  std::vector<SimEvent> submit(const SimIntent& intent) { return sim.submitIntent(intent); }
  WorldInstanceShard* shard(const std::string& id) {
    // An unknown id gives null; otherwise the pointer is borrowed and the world's slot keeps the
    // shard.
    auto* slot = world().instanceShards.get(id);
    return slot == nullptr ? nullptr : slot->get();
  }
};

// Copies, so a batch that is not kept may be looked at.
template <typename E>
std::vector<std::optional<E>> eventsOf(const std::vector<SimEvent>& events) {
  std::vector<std::optional<E>> out;
  for (const SimEvent& e : events) {
    if (const auto* typed = e.as<E>()) out.emplace_back(*typed);
  }
  return out;
}

inline std::string rejectionOf(const std::vector<SimEvent>& events) {
  for (const SimEvent& e : events) {
    if (const auto* r = e.as<MoveRejectedEvent>()) return r->reason;
  }
  return "<none>";
}

}  // namespace quill::sim::testing
