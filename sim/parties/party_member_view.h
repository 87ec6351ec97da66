#pragma once
// One party member as the party events carry it.
#include <string>
#include <string_view>

namespace quill::sim {

struct PartyMemberView {
  std::string actorId;
  std::string name;

  bool operator==(const PartyMemberView&) const = default;

  // The name a party shows for a character: its trimmed name, or
  // "Adventurer" when nothing is left.
  [[nodiscard]] static std::string displayName(std::string_view characterName);
  [[nodiscard]] static PartyMemberView forCharacter(std::string actorId, std::string_view characterName);
};

}  // namespace quill::sim
