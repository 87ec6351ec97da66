/*
 * Stores a party tie in a character's sheet, reads it back and compares two of them. Reading
 * checks types before values and gives up at the first mismatch, so a tie that comes back has a
 * 32-character key and two to five distinct, non-empty ids. Writing checks none of this: a tie
 * outside those limits is stored but reads as none.
 */
#include "sim/server/party_ties.h"

#include <algorithm>
#include <random>

namespace quill::sim {

using wire::Json;

std::string PartyTie::newKey() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device random;
  std::uniform_int_distribution<int> digit(0, 15);
  std::string key;
  for (int i = 0; i < 32; ++i) key += kHex[digit(random)];
  return key;
}

std::optional<PartyTie> PartyTie::fromSheet(const Json& sheet) {
  if (!sheet.is_object()) return std::nullopt;
  const auto it = sheet.find(kSheetKey);
  if (it == sheet.end() || !it->is_object()) return std::nullopt;
  const Json& tie = *it;
  const auto key = tie.find("key");
  const auto members = tie.find("members");
  const auto leader = tie.find("leader");
  if (key == tie.end() || !key->is_string() || members == tie.end() || !members->is_array() || leader == tie.end() ||
      !leader->is_string()) {
    return std::nullopt;
  }
  PartyTie out{key->get<std::string>(), {}, leader->get<std::string>()};
  if (out.key.size() != 32 || out.leaderCharacterId.size() > kMaxIdLength) return std::nullopt;
  if (members->size() < 2 || members->size() > kMaxMembers) return std::nullopt;
  for (const Json& m : *members) {
    if (!m.is_string() || m.get<std::string>().empty() || m.get<std::string>().size() > kMaxIdLength) {
      return std::nullopt;
    }
    // Looks only among the ids taken so far, so a repeat refuses the whole tie: a, b, a fails at
    // the third.
    if (out.names(m.get<std::string>())) return std::nullopt;
    out.characterIds.push_back(m.get<std::string>());
  }
  return out;
}

void PartyTie::writeInto(Json& sheet) const {
  if (!sheet.is_object()) return;
  sheet[kSheetKey] = Json{{"key", key}, {"members", characterIds}, {"leader", leaderCharacterId}};
}

void PartyTie::eraseFrom(Json& sheet) {
  if (sheet.is_object()) sheet.erase(kSheetKey);
}

bool PartyTie::names(const std::string& characterId) const {
  return std::find(characterIds.begin(), characterIds.end(), characterId) != characterIds.end();
}

// Each tie must name its own holder too. Under one key, 1 holding {1, 2} and 2 holding {2, 3} do
// not agree, since the second lacks 1.
bool PartyTie::agree(const PartyTie& a, const std::string& aId, const PartyTie& b, const std::string& bId) {
  return a.key == b.key && a.names(aId) && a.names(bId) && b.names(aId) && b.names(bId);
}

}  // namespace quill::sim
