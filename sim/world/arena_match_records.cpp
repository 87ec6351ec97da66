/*
 * Holds matches by shared pointer under their players' ids, so all entries of one match see the
 * same record. Bots get no key of their own and are found by scanning the records.
 */
#include "sim/world/arena_match_records.h"

#include <algorithm>

namespace quill::sim {

bool ArenaMatchRecord::hasPlayer(const std::string& actorId) const {
  return std::find(playerIds.begin(), playerIds.end(), actorId) != playerIds.end();
}

bool ArenaMatchRecord::hasBot(const std::string& actorId) const {
  return std::find(botIds.begin(), botIds.end(), actorId) != botIds.end();
}

bool ArenaMatchRecord::isSameTeam(const std::string& a, const std::string& b) const {
  return (hasPlayer(a) && hasPlayer(b)) || (hasBot(a) && hasBot(b));
}

std::shared_ptr<ArenaMatchRecord> ArenaMatchBook::activeMatchPtrFor(const std::string& actorId) const {
  // A finished match under the actor's own key does not end the search; the scan may still find a
  // running one that lists the id.
  if (const auto* own = _byPlayer.get(actorId); own != nullptr && *own && !(*own)->finished) return *own;
  std::shared_ptr<ArenaMatchRecord> found;
  _byPlayer.forEach([&](const std::string&, const std::shared_ptr<ArenaMatchRecord>& m) {
    if (!found && m && !m->finished && m->contains(actorId)) found = m;
  });
  return found;
}

const ArenaMatchRecord* ArenaMatchBook::activeMatchFor(const std::string& actorId) const {
  if (_byPlayer.empty()) return nullptr;
  return activeMatchPtrFor(actorId).get();
}

// A player already keyed to another match is switched to this one, while that match keeps its
// other players' entries.
void ArenaMatchBook::add(const std::shared_ptr<ArenaMatchRecord>& match) {
  for (const std::string& id : match->playerIds) _byPlayer.insert_or_assign(id, match);
}

// Matches are compared by address, so a player since keyed to a different match keeps that entry.
void ArenaMatchBook::remove(const ArenaMatchRecord& match) {
  for (const std::string& id : _byPlayer.keys()) {
    const auto* m = _byPlayer.get(id);
    if (m != nullptr && m->get() == &match) _byPlayer.erase(id);
  }
}

std::vector<std::shared_ptr<ArenaMatchRecord>> ArenaMatchBook::matches() const {
  // Two players sharing a match give two entries but one element here.
  std::vector<std::shared_ptr<ArenaMatchRecord>> out;
  _byPlayer.forEach([&](const std::string&, const std::shared_ptr<ArenaMatchRecord>& m) {
    if (m && std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
  });
  return out;
}

}  // namespace quill::sim
