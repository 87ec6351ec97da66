#pragma once
// A world simulation with a few players for the party, standing and arena
// rules: drawn floors (the arena's city, lobby and fighting floor when asked)
// and helpers to read events.
#include <memory>
#include <string>
#include <vector>

#include "sim/protocol/messages_party.h"
#include "sim/server/mutable_world_sim.h"
#include "world/world_fixture.h"

namespace quill::sim::testing {

template <class T>
std::vector<T> eventsOf(const std::vector<SimEvent>& events) {
  std::vector<T> out;
  for (const SimEvent& e : events) {
    if (const T* t = e.as<T>()) out.push_back(*t);
  }
  return out;
}

inline std::vector<std::string> openFloor(std::int64_t w, std::int64_t h) {
  return std::vector<std::string>(static_cast<std::size_t>(h), std::string(static_cast<std::size_t>(w), '.'));
}

struct PartyWorld {
  TestWorld t;
  std::unique_ptr<MutableWorldSim> sim;
  explicit PartyWorld(bool arenaFloors = false) {
    t.addFloor(1, openFloor(40, 20));
    t.addFloor(2, openFloor(20, 20));
    if (arenaFloors) {
      t.addFloor(101, openFloor(120, 120));
      t.addFloor(102, openFloor(120, 120));
      t.addFloor(103, openFloor(120, 120));
    }
    sim = std::make_unique<MutableWorldSim>(*t.world);
  }
  HeadlessActor& player(const std::string& id, std::int64_t x, std::int64_t y, std::int64_t floor = 1,
                        std::string name = "") {
    HeadlessActor& a = t.addActor(id, floor, x, y);
    a.name = name.empty() ? id : std::move(name);
    return a;
  }
  std::vector<SimEvent> submit(const SimIntent& intent) { return sim->submitIntent(intent); }
  // A invites B by id and B accepts.
  void join(const std::string& a, const std::string& b) {
    (void)submit(InvitePartyIntent{a, b, std::nullopt});
    (void)submit(AcceptPartyInviteIntent{b});
  }
};

inline std::string rejection(const std::vector<SimEvent>& events) {
  const auto r = eventsOf<PartyActionRejectedEvent>(events);
  return r.empty() ? std::string("<none>") : r.front().reason;
}

}  // namespace quill::sim::testing
