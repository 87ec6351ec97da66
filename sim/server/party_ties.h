#pragma once
// What keeps a party together while the world loses it: each member's sheet
// holds the party it was in (a key the server drew, the members' characters
// in order, the leader), so players who come back after a restart or a lost
// connection are put back together. A sheet is a player's own: two players
// are joined again only when each one's tie names the same key and the
// other, so no tie can pull in someone whose own does not agree.
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/wire_json.h"

namespace quill::sim {

struct PartyTie {
  static constexpr const char* kSheetKey = "partyTie";
  static constexpr std::size_t kMaxMembers = 5;
  static constexpr std::size_t kMaxIdLength = 64;

  std::string key;
  std::vector<std::string> characterIds;
  std::string leaderCharacterId;

  // A fresh key: 32 hexadecimal digits from the system's random source.
  [[nodiscard]] static std::string newKey();
  // The sheet's tie, none when it has none or it is not well formed.
  [[nodiscard]] static std::optional<PartyTie> fromSheet(const wire::Json& sheet);
  void writeInto(wire::Json& sheet) const;
  static void eraseFrom(wire::Json& sheet);

  [[nodiscard]] bool names(const std::string& characterId) const;
  // Both name each other under the same key.
  [[nodiscard]] static bool agree(const PartyTie& a, const std::string& aId, const PartyTie& b, const std::string& bId);
  bool operator==(const PartyTie&) const = default;
};

}  // namespace quill::sim
