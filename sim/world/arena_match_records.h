#pragma once
// Arena matches as the world holds them: one record per match, stored under
// each of its players. The rules that start, run and settle matches build on
// these records; the world answers "is this actor in a match" from them
// alone, so movement, waygates and bots ask without those rules.
#include <memory>
#include <string>
#include <vector>

#include "sim/core/ordered_map.h"
#include "sim/world/indexed_ordered_map.h"

namespace quill::sim {

struct ArenaMatchRecord {
  std::vector<std::string> playerIds;
  // The bot at index i was made for, and faces, the player at index i.
  std::vector<std::string> botIds;
  OrderedMap<std::string, std::string> botClassByBot;
  double secondsLeft = 100.0;
  bool finished = false;

  [[nodiscard]] bool hasPlayer(const std::string& actorId) const;
  [[nodiscard]] bool hasBot(const std::string& actorId) const;
  [[nodiscard]] bool contains(const std::string& actorId) const { return hasPlayer(actorId) || hasBot(actorId); }
  // Both players or both bots.
  [[nodiscard]] bool isSameTeam(const std::string& a, const std::string& b) const;
};

class ArenaMatchBook {
 public:
  // The unfinished match under the id, else the first unfinished match that
  // holds the id as a player or a bot.
  [[nodiscard]] const ArenaMatchRecord* activeMatchFor(const std::string& actorId) const;
  [[nodiscard]] std::shared_ptr<ArenaMatchRecord> activeMatchPtrFor(const std::string& actorId) const;
  [[nodiscard]] bool empty() const noexcept { return _byPlayer.empty(); }
  // Stores the match under every one of its players.
  void add(const std::shared_ptr<ArenaMatchRecord>& match);
  // Drops every entry that holds this match.
  void remove(const ArenaMatchRecord& match);
  void removePlayer(const std::string& actorId) { _byPlayer.erase(actorId); }
  // Each distinct match once, in the order of its first entry.
  [[nodiscard]] std::vector<std::shared_ptr<ArenaMatchRecord>> matches() const;

 private:
  IndexedOrderedMap<std::string, std::shared_ptr<ArenaMatchRecord>> _byPlayer;
};

}  // namespace quill::sim
