#pragma once
// The account stash of solo play. With no server to keep it, the stash lives
// in the character's save: read from it at the first stash request of a
// world, changed here by the stash rules against the local world's hero, and
// handed back to be written with the save after every change (an opening
// changes nothing and writes nothing).
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "sim/economy/account_stash.h"
#include "sim/economy/stash_authority.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {
class HeadlessDungeonState;
}

namespace quill::client {

class SoloStash {
 public:
  // The stash as the save holds it; none when it holds none yet.
  using Read = std::function<std::optional<nlohmann::ordered_json>()>;
  // Stores the stash with the save. The hero's bag has changed already, so
  // the one write carries both sides of the move: a crash before it loses
  // the move whole, never leaves an item in both places or in neither.
  using Write = std::function<void(const nlohmann::ordered_json& stash)>;

  SoloStash(Read read, Write write) : _read(std::move(read)), _write(std::move(write)) {}

  // The cached stash; read from the save at the first use, the empty stash
  // when the save holds none. None while the saved stash cannot be read: it
  // stays in the save as it is, and every request is refused.
  [[nodiscard]] const sim::AccountStashSnapshot* _soloStash();
  // Runs one stash request of the local hero against the solo stash; the
  // answer is a stash-updated event, or a stash error with the rules' code.
  [[nodiscard]] sim::SimEvent submit(sim::HeadlessDungeonState& world, const std::string& actorId,
                                     const sim::StashRequest& request, std::int64_t currentFloorId);

 private:
  Read _read;
  Write _write;
  std::optional<sim::AccountStashSnapshot> _cached;
  std::optional<std::string> _unreadable;
};

}  // namespace quill::client
