#pragma once
// Who a monster belongs to: plain monsters have neither field, a summon has
// its identity and, while summoned by a player, its owner.
#include <optional>
#include <string>

namespace quill::sim {

struct MonsterDisposition {
  std::optional<std::string> ownerActorId;
  std::optional<std::string> summonId;

  bool operator==(const MonsterDisposition&) const = default;
};

}  // namespace quill::sim
