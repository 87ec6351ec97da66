#pragma once
// The rows of one leaderboard for the screen: the account service's ranking
// of every account's characters (signed in only), or this device's saves
// ranked here. Only the newest refresh publishes; rows of the previous load
// stay while a new one runs.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/core/notifier.h"
#include "save/leaderboard_records.h"

namespace quill::client {

inline constexpr const char* kLeaderboardSignInText = "Sign in to see the global leaderboard.";
inline constexpr const char* kLeaderboardFailedText = "Could not load leaderboard.";

template <class T>
using LoadDone = std::function<void(std::optional<T>, std::optional<std::string> error)>;

struct LeaderboardFunctions {
  // The error text is the account service's sentence.
  std::function<void(const LeaderboardQuery&, LoadDone<std::vector<LeaderboardEntry>>)> fetchGlobal;
  std::function<void(LoadDone<std::vector<LeaderboardCandidate>>)> loadDevice;
  std::function<bool()> isSignedIn;
  std::function<sim::Timestamp()> now;
};

class LeaderboardService : public Notifier, public std::enable_shared_from_this<LeaderboardService> {
 public:
  LeaderboardService(LeaderboardSource source, LeaderboardFunctions functions)
      : _source(source), _functions(std::move(functions)) {}

  void refresh();
  void setSource(LeaderboardSource source);
  void setCategory(LeaderboardCategory category);
  // None clears the filter.
  void setClassFilter(std::optional<std::string> classId);
  // A skill that is not rated is ignored.
  void setSkill(const std::string& skill);
  void dispose() { _disposed = true; }

  [[nodiscard]] LeaderboardSource source() const { return _source; }
  [[nodiscard]] const LeaderboardQuery& query() const { return _query; }
  [[nodiscard]] const std::vector<LeaderboardEntry>& entries() const { return _entries; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] const std::optional<std::string>& error() const { return _error; }
  [[nodiscard]] bool needsSignIn() const {
    return _source == LeaderboardSource::global && _error && *_error == kLeaderboardSignInText;
  }
  [[nodiscard]] std::int64_t generation() const { return _generation; }

  // The text of an empty board.
  [[nodiscard]] std::string emptyText() const;
  // The heading of the value column.
  [[nodiscard]] std::string valueHeading() const;

 private:
  void setQuery(const LeaderboardQuery& query);
  void publish(std::int64_t generation, std::vector<LeaderboardEntry> rows, std::optional<std::string> error);

  LeaderboardSource _source;
  LeaderboardFunctions _functions;
  LeaderboardQuery _query;
  std::vector<LeaderboardEntry> _entries;
  bool _loading = false;
  std::optional<std::string> _error;
  std::int64_t _generation = 0;
  bool _disposed = false;
};

// Every hunter class but none, by display label, then none ("Unclassified").
[[nodiscard]] const std::vector<std::string>& leaderboardClassOptions();
// The rank's colour as 0xRRGGBB: gold, silver, bronze, then a muted brown.
[[nodiscard]] std::uint32_t leaderboardRankColor(std::int64_t rank) noexcept;

}  // namespace quill::client
