#pragma once
// Who belongs together, as the party rules answer it. The world holds the
// answerer the world simulation hands it; rules that treat a party as one
// side (instances, teleports, procs, traps, shared damage) ask the world.
#include <string>
#include <vector>

namespace quill::sim {

class PartyMembership {
 public:
  virtual ~PartyMembership() = default;
  // The party's member ids in member order, or the actor alone without a party.
  [[nodiscard]] virtual std::vector<std::string> memberIdsFor(const std::string& actorId) const = 0;
};

}  // namespace quill::sim
